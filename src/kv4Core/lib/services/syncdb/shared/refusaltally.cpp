#include "refusaltally.h"

#include "shared/heapreturn.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QThread>

#include <limits>
#include <utility>

// The timers are the tally's children, so they move with it to another thread.
RefusalTally::RefusalTally(const char *logPrefix, QObject *parent)
    : QObject(parent), m_logPrefix(logPrefix), m_flush(this), m_quiet(this)
{
    m_clock.start();
    m_flush.setSingleShot(true);
    connect(&m_flush, &QTimer::timeout, this, &RefusalTally::flushDue);
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &RefusalTally::endFloodIfQuiet);
}

RefusalTally &RefusalTally::memberMessages()
{
    // Made on whatever thread first refuses a message, then handed to the
    // application's thread, whose event loop runs its timers. Never deleted:
    // a message refused late in a quit still finds it.
    static RefusalTally *const tally = [] {
        auto *made = new RefusalTally("[SYNC] op=message status=refused");
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *tally;
}

void RefusalTally::setWindows(int logMs, int passOnMs, int quietMs)
{
    QMutexLocker lock(&m_mutex);
    m_logMs = logMs;
    m_passOnMs = passOnMs;
    m_quietMs = quietMs;
}

bool RefusalTally::count(const QString &cause, const QString &source)
{
    QString line;
    bool passOn = true;
    {
        QMutexLocker lock(&m_mutex);
        Tally &tally = m_tallies[cause];
        ++tally.unlogged;
        ++tally.total;
        if (tally.sources.size() < SourcesNamed && !tally.sources.contains(source))
            tally.sources << source;
        const qint64 now = m_clock.elapsed();
        m_lastAt = now;
        if (++m_sinceFlood >= FloodRefusals && !m_quietArmed) {
            m_quietArmed = true;
            arm(&m_quiet, m_quietMs);
        }
        if (tally.loggedAt < 0 || now - tally.loggedAt >= m_logMs)
            line = takeLine(cause, tally, now);
        else if (!m_flushArmed) {
            m_flushArmed = true;
            arm(&m_flush, int(m_logMs - (now - tally.loggedAt)));
        }
        if (tally.passedAt >= 0 && now - tally.passedAt < m_passOnMs)
            passOn = false;
        else
            tally.passedAt = now;
    }
    log(line);
    return passOn;
}

void RefusalTally::arm(QTimer *timer, int ms)
{
    if (QThread::currentThread() == thread()) {
        timer->start(ms);
        return;
    }
    QMetaObject::invokeMethod(this, [timer, ms] { timer->start(ms); }, Qt::QueuedConnection);
}

qint64 RefusalTally::counted(const QString &cause) const
{
    QMutexLocker lock(&m_mutex);
    return m_tallies.value(cause).total;
}

qint64 RefusalTally::linesWritten(const QString &cause) const
{
    QMutexLocker lock(&m_mutex);
    return m_tallies.value(cause).lines;
}

QString RefusalTally::takeLine(const QString &cause, Tally &tally, qint64 now)
{
    QString line;
    QDebug(&line).nospace() << " reason=" << qPrintable(cause) << " count=" << tally.unlogged
                             << " sources=" << tally.sources.join(QStringLiteral(", "));
    ++tally.lines;
    tally.unlogged = 0;
    tally.sources.clear();
    tally.loggedAt = now;
    return line;
}

void RefusalTally::log(const QString &line) const
{
    if (!line.isEmpty())
        KV_LOG(LogWarning, "RefusalTally::write", m_logPrefix << qPrintable(line));
}

void RefusalTally::flushDue()
{
    QStringList lines;
    {
        QMutexLocker lock(&m_mutex);
        m_flushArmed = false;
        const qint64 now = m_clock.elapsed();
        qint64 nextDue = std::numeric_limits<qint64>::max();
        for (auto it = m_tallies.begin(); it != m_tallies.end(); ++it) {
            if (it->unlogged == 0)
                continue;
            const qint64 due = it->loggedAt + m_logMs;
            if (due <= now)
                lines << takeLine(it.key(), *it, now);
            else
                nextDue = qMin(nextDue, due);
        }
        if (nextDue != std::numeric_limits<qint64>::max()) {
            m_flushArmed = true;
            m_flush.start(int(nextDue - now));
        }
    }
    for (const QString &line : std::as_const(lines))
        log(line);
}

void RefusalTally::endFloodIfQuiet()
{
    qint64 flood = 0;
    {
        QMutexLocker lock(&m_mutex);
        const qint64 quietFor = m_clock.elapsed() - m_lastAt;
        if (quietFor < m_quietMs) {
            m_quiet.start(int(m_quietMs - quietFor));
            return;
        }
        flood = std::exchange(m_sinceFlood, 0);
        m_quietArmed = false;
    }
    QElapsedTimer took;
    took.start();
    const qint64 returnedKib = HeapReturn::giveBack();
    KV_LOG(LogInfo, "RefusalTally::endFloodIfQuiet",
           m_logPrefix << " flood=over count=" << flood << " memory-returned-kb=" << returnedKib
                       << " took-ms=" << took.elapsed());
}
