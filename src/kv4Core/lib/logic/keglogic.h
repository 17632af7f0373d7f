#pragma once

#include <QFuture>
#include <QString>

class Keg;

// Read questions about one keg, by its uuid.
class KegLogic
{
public:
    explicit KegLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<Keg> keg() const;

private:
    QString m_uuid;
};
