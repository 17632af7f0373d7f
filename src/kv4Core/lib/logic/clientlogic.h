#pragma once

#include <QFuture>
#include <QString>

class Client;

// Read questions about one client, by its uuid.
class ClientLogic
{
public:
    explicit ClientLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<Client> client() const;

private:
    QString m_uuid;
};
