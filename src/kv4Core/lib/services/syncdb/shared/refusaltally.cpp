#include "refusaltally.h"

#include "shared/heapreturn.h"
#include "shared/logmessage.h"

#include <limits>

RefusalTally::RefusalTally(const char *logPrefix, QObject *parent) : QObject(parent), m_logPrefix(logPrefix)
{
    m_clock.start();
    m_flush.setSingleShot(true);
    connect(&m_flush, &QTimer::timeout, this, &RefusalTally::flushDue);
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &RefusalTally::endFloodIfQuiet);
}

void RefusalTally::setWindows(int logMs, int passOnMs, int quietMs)
{
    m_logMs = logMs;
    m_passOnMs = passOnMs;
    m_quietMs = quietMs;
}

bool RefusalTally::count(const QString &cause, const QString &source)
{
    Tally &tally = m_tallies[cause];
    ++tally.unlogged;
    ++tally.total;
    if (tally.sources.size() < SourcesNamed && !tally.sources.contains(source))
        tally.sources << source;
    const qint64 now = m_clock.elapsed();
    m_lastAt = now;
    if (++m_sinceFlood >= FloodRefusals && !m_quiet.isActive())
        m_quiet.start(m_quietMs);
    if (tally.loggedAt < 0 || now - tally.loggedAt >= m_logMs)
        write(cause, tally, now);
    else if (!m_flush.isActive())
        m_flush.start(int(m_logMs - (now - tally.loggedAt)));
    if (tally.passedAt >= 0 && now - tally.passedAt < m_passOnMs)
        return false;
    tally.passedAt = now;
    return true;
}

qint64 RefusalTally::counted(const QString &cause) const
{
    return m_tallies.value(cause).total;
}

qint64 RefusalTally::linesWritten(const QString &cause) const
{
    return m_tallies.value(cause).lines;
}

void RefusalTally::write(const QString &cause, Tally &tally, qint64 now)
{
    KV_LOG(LogWarning, "RefusalTally::write",
           m_logPrefix << " reason=" << qPrintable(cause) << " count=" << tally.unlogged
                       << " sources=" << tally.sources.join(QStringLiteral(", ")));
    ++tally.lines;
    tally.unlogged = 0;
    tally.sources.clear();
    tally.loggedAt = now;
}

void RefusalTally::flushDue()
{
    const qint64 now = m_clock.elapsed();
    qint64 nextDue = std::numeric_limits<qint64>::max();
    for (auto it = m_tallies.begin(); it != m_tallies.end(); ++it) {
        if (it->unlogged == 0)
            continue;
        const qint64 due = it->loggedAt + m_logMs;
        if (due <= now)
            write(it.key(), *it, now);
        else
            nextDue = qMin(nextDue, due);
    }
    if (nextDue != std::numeric_limits<qint64>::max())
        m_flush.start(int(nextDue - now));
}

void RefusalTally::endFloodIfQuiet()
{
    const qint64 quietFor = m_clock.elapsed() - m_lastAt;
    if (quietFor < m_quietMs) {
        m_quiet.start(int(m_quietMs - quietFor));
        return;
    }
    QElapsedTimer took;
    took.start();
    const qint64 returnedKib = HeapReturn::giveBack();
    KV_LOG(LogInfo, "RefusalTally::endFloodIfQuiet",
           m_logPrefix << " flood=over count=" << m_sinceFlood << " memory-returned-kb=" << returnedKib
                       << " took-ms=" << took.elapsed());
    m_sinceFlood = 0;
}
