#pragma once

#include <QString>

// Read questions about the n-plus-one counters of clients; the operations take the client and
// discount as arguments.
class NPlusOneToClientLogic
{
public:
    explicit NPlusOneToClientLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

private:
    QString m_uuid;
};
