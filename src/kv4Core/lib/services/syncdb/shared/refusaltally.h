#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Counts what the peer synchronisation refuses of the network by cause, never
// by source, so a stranger's flood from any number of addresses costs a
// constant: a counter and at most SourcesNamed sample sources per cause. A
// cause's first refusal is logged at once; the ones after it within the log
// window are counted and logged as one line with their number and a few of
// their sources when the window ends, so a cause writes at most one line a
// window however many refusals it has. `count` says whether the refusal is the
// first of its cause within the pass-on window, the one worth telling others
// of (staff, a signal). Once a flood is over (at least FloodRefusals refusals,
// then none for QuietMs) the memory it left free in the allocator is given
// back to the system and one line says so. Causes are the caller's own fixed
// texts. `count` may be called from any thread; the tally's own timers run on
// the thread it lives on.
class RefusalTally : public QObject
{
    Q_OBJECT
public:
    static constexpr int LogWindowMs = 60 * 1000;
    static constexpr int PassOnWindowMs = 1000;
    static constexpr qsizetype SourcesNamed = 3;
    static constexpr qint64 FloodRefusals = 1000;
    static constexpr int QuietMs = 2000;

    // `logPrefix`: the literal start of every line, e.g. "[SYNC][WEBSOCKET] op=peer status=refused".
    explicit RefusalTally(const char *logPrefix, QObject *parent = nullptr);

    // The one tally of what the point's own terminals (peers that proved the
    // secret, or any peer without one) send that this terminal refuses or
    // cannot take, on every transport and message path: a member's flood of
    // bad messages costs a constant, as a stranger's does. Lives on the
    // application's thread, from first use until the application goes.
    static RefusalTally &memberMessages();

    // Tests shorten the windows.
    void setWindows(int logMs, int passOnMs, int quietMs = QuietMs);

    // One refusal for `cause` of what came from `source`; true when it is the
    // first of its cause within the pass-on window.
    bool count(const QString &cause, const QString &source);
    // Refusals counted for `cause` since the tally was made.
    qint64 counted(const QString &cause) const;
    // Log lines written for `cause` since the tally was made.
    qint64 linesWritten(const QString &cause) const;

private:
    struct Tally
    {
        qint64 unlogged = 0;
        qint64 total = 0;
        qint64 lines = 0;
        QStringList sources;
        qint64 loggedAt = -1;
        qint64 passedAt = -1;
    };
    // The line of `cause`'s refusals since its last one; the caller logs it
    // once the lock is let go.
    QString takeLine(const QString &cause, Tally &tally, qint64 now);
    void log(const QString &line) const;
    // Starts `timer` (the flush or the quiet one) on the tally's own thread.
    void arm(QTimer *timer, int ms);
    // Logs every cause whose window is over and keeps the timer for the rest.
    void flushDue();
    // Gives a flood's memory back once refusals have stopped for the quiet time.
    void endFloodIfQuiet();

    const char *m_logPrefix;
    int m_logMs = LogWindowMs;
    int m_passOnMs = PassOnWindowMs;
    int m_quietMs = QuietMs;
    mutable QMutex m_mutex;
    QHash<QString, Tally> m_tallies;
    // A start of the flush or the quiet timer asked and not run yet.
    bool m_flushArmed = false;
    bool m_quietArmed = false;
    QElapsedTimer m_clock;
    QTimer m_flush;
    // Refusals since the last flood was over, and when the latest came.
    qint64 m_sinceFlood = 0;
    qint64 m_lastAt = 0;
    QTimer m_quiet;
};
