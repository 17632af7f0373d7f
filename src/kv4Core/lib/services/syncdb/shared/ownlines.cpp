#include "ownlines.h"

#include <QMutexLocker>

void OwnLines::note(const QStringList &uuids)
{
    QMutexLocker lock(&m_mutex);
    for (const QString &uuid : uuids)
        m_written.insert(uuid);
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
