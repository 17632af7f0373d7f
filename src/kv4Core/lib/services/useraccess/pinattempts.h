#pragma once

#include "entities/user.h"
#include "shared/textexception.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class UserModel;

// The one bound on PIN guesses at this terminal: every place that looks a
// member of staff up by PIN asks `check`, which refuses any PIN while a wait
// runs and only otherwise compares it. After FreeFailures wrong PINs in a row
// the next wrong PIN starts a wait of 30 s and each further one a wait of a
// minute: guesses stay bounded (one a minute), yet nobody without a PIN keeps
// the terminal closed longer than a minute after the last wrong PIN, since a
// PIN refused during a wait counts for nothing. The right PIN after a wait
// opens as before and starts the count again. A running wait is measured on
// the monotonic clock: setting the wall clock back or ahead neither lengthens
// nor shortens it. The count and the end of the wait (on the wall clock) are
// written to a file of their own (beside the point database, DurableFile)
// before `check` answers, so a restart keeps them; a stored wait is taken up
// as at most LongestWaitMs from the start, whatever the wall clock says. A
// wrong PIN whose count cannot be written is answered all the same (and
// logged): the wait then runs until a restart. Safe to call from any thread.
class PinAttempts : public QObject
{
    Q_OBJECT
public:
    // Milliseconds: since the epoch on the wall clock, from any origin on the
    // monotonic one; the system's clocks unless a test sets others.
    using Clock = std::function<qint64()>;

    static constexpr int FreeFailures = 4;
    static constexpr qint64 FirstWaitMs = 30 * 1000;
    static constexpr qint64 LongestWaitMs = 60 * 1000;

    enum class Outcome { Matched, Wrong, Refused };
    struct Attempt
    {
        Outcome outcome = Outcome::Wrong;
        User user;            // the member of staff, for Matched
        qint64 waitLeftMs = 0; // the wait that now runs, for Wrong and Refused
    };

    explicit PinAttempts(QObject *parent = nullptr);
    ~PinAttempts() override;

    // The wait that the `failures`-th wrong PIN in a row starts; 0 for the
    // first FreeFailures.
    static qint64 waitAfter(int failures);

    // Keeps the count in `path` from now on, taking up what it holds.
    void open(const QString &path);
    // The wait that a stored file gives is read again with these clocks.
    void setClock(Clock wall, Clock monotonic);

    // Looks `pin` up in `users`, unless a wait runs. `caller` names the place
    // in the log line that every wrong and refused PIN writes (never the PIN).
    Attempt check(const UserModel &users, const QString &pin, const char *caller);

    qint64 waitLeftMs() const;
    int failures() const;

    // The refusal a flow answers while a wait runs: "Слишком много неверных
    // кодов", "Повторите через m:ss".
    static TextException refusal(qint64 waitLeftMs);
    // The time left as staff read it: minutes and seconds, rounded up.
    static QString clockText(qint64 waitLeftMs);

Q_SIGNALS:
    // A wait started, or the count went back to naught.
    void changed();

private:
    qint64 waitLeftLocked() const;
    // The running wait from the wall-clock end that was stored.
    void takeUpLocked();
    void storeLocked();

    mutable QMutex m_mutex;
    Clock m_wall;
    Clock m_monotonic;
    QString m_path;
    int m_failures = 0;
    // The end of the wait on the wall clock (what the file keeps) and on the monotonic one.
    qint64 m_waitUntil = 0;
    qint64 m_waitEnds = 0;
};
