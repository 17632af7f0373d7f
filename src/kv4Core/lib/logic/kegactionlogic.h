#pragma once

#include <QFuture>
#include <QString>

class KegAction;

// Read questions about one keg action, by its uuid.
class KegActionLogic
{
public:
    explicit KegActionLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<KegAction> kegAction() const;

private:
    QString m_uuid;
};
