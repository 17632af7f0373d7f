/*
 * Holds uuids in a set and a queue under one mutex: noting adds them, asking takes them out of the
 * set.
 */
#include "ownlines.h"

#include <QMutexLocker>

void OwnLines::note(const QStringList &uuids)
{
    QMutexLocker lock(&m_mutex);
    for (const QString &uuid : uuids) {
        if (m_written.contains(uuid))
            continue;
        m_written.insert(uuid);
        m_order.enqueue(uuid);
    }
    // Removing a uuid already taken does nothing.
    while (m_order.size() > Kept)
        m_written.remove(m_order.dequeue());
}

QStringList OwnLines::takeToTell(const QStringList &uuids)
{
    QMutexLocker lock(&m_mutex);
    QStringList told;
    for (const QString &uuid : uuids)
        if (m_written.remove(uuid))
            told << uuid;
    return told;
}
