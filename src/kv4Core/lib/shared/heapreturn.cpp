#include "heapreturn.h"

#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <unistd.h>

qint64 HeapReturn::giveBack()
{
#if defined(__GLIBC__)
    const qint64 before = residentKib();
    malloc_trim(0);
    return qMax<qint64>(0, before - residentKib());
#else
    return 0;
#endif
}

qint64 HeapReturn::residentKib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}
