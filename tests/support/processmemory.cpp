/*
 * Reads a process's peak resident memory from the text of its /proc status entry.
 */
#include "processmemory.h"

#include <QFile>
#include <QString>

namespace ProcessMemory {

qint64 peakBytes(qint64 pid)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel reports kB: "VmHWM: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace ProcessMemory
