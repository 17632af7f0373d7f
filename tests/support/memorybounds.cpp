/*
 * Reads and resets the process's peak memory through Linux's /proc files.
 */
#include "memorybounds.h"

#include <QByteArray>
#include <QFile>

long long MemoryBounds::peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line holds kibibytes: "VmHWM: 1234 kB" is cut to "1234" and gives 1263616 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

void MemoryBounds::resetPeak()
{
    // Linux: writing 5 to clear_refs resets the peak resident set size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
