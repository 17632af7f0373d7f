#pragma once

#include <QQueue>
#include <QSet>
#include <QString>

// The request ids seen most recently, at most `capacity` of them: the oldest
// is forgotten when a new one comes.
class SeenRequestIds
{
public:
    explicit SeenRequestIds(qsizetype capacity = 4096) : m_capacity(capacity) {}

    // Remembers the id; false when it was already remembered.
    bool remember(const QString &id);
    bool contains(const QString &id) const { return m_ids.contains(id); }
    qsizetype size() const { return m_order.size(); }

private:
    qsizetype m_capacity;
    QSet<QString> m_ids;
    QQueue<QString> m_order;
};
