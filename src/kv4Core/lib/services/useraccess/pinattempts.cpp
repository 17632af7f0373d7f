/*
 * Counts wrong PIN entries and imposes a growing wait once the free ones are used up. The count
 * and the wall-clock end of the wait are kept in a small JSON file, while the running wait is
 * measured on a monotonic clock, so changing the system time does not shorten it. `open` restores
 * the state, and `check` refuses, matches or counts an attempt under the mutex and stores the
 * result. The `changed` signal is emitted after the mutex is released, so a directly connected
 * slot can query the object.
 */
#include "pinattempts.h"

#include "models/usermodel.h"
#include "shared/durablefile.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

PinAttempts::PinAttempts(QObject *parent)
    : QObject(parent), m_wall([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_monotonic([] { return QDeadlineTimer::current(Qt::PreciseTimer).deadline(); })
{
}

PinAttempts::~PinAttempts() = default;

qint64 PinAttempts::waitAfter(int failures)
{
    if (failures <= FreeFailures)
        return 0;
    // The first failure past the free ones gives 0 doublings and waits `FirstWaitMs`; the third
    // gives 2 and four times that. Stopping at 8 also keeps the shift small however large the
    // count grows.
    const int doublings = failures - FreeFailures - 1;
    if (doublings >= 8)
        return LongestWaitMs;
    return qMin(FirstWaitMs << doublings, LongestWaitMs);
}

void PinAttempts::open(const QString &path)
{
    {
        QMutexLocker lock(&m_mutex);
        m_path = path;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_failures = 0;
            m_waitUntil = 0;
        } else {
            const QJsonObject stored = QJsonDocument::fromJson(file.read(4096)).object();
            // A missing or negative count is read as 0.
            m_failures = qMax(0, stored.value(QLatin1String("failures")).toInt());
            m_waitUntil = qint64(stored.value(QLatin1String("wait_until")).toDouble());
        }
        takeUpLocked();
    }
    Q_EMIT changed();
}

void PinAttempts::setClock(Clock wall, Clock monotonic)
{
    {
        QMutexLocker lock(&m_mutex);
        m_wall = std::move(wall);
        m_monotonic = std::move(monotonic);
        // The end of the wait was computed on the previous monotonic clock and has no meaning on
        // the new one, so it is derived again from the stored wall time.
        takeUpLocked();
    }
    Q_EMIT changed();
}

void PinAttempts::takeUpLocked()
{
    // Translates the stored wall-clock end into the monotonic one. The caller must hold the mutex
    // and have set `m_failures` first, since the count limits the wait. An end of 0 stands for no
    // wait.
    const qint64 left = m_waitUntil - m_wall();
    // A wait stored with the clock ahead, or read with it set back, is never
    // longer than the count gives, and never longer than a minute.
    m_waitEnds = left > 0 ? m_monotonic() + qMin(left, qMax(waitAfter(m_failures), FirstWaitMs)) : 0;
}

PinAttempts::Attempt PinAttempts::check(const UserModel &users, const QString &pin, const char *caller)
{
    Attempt attempt;
    {
        QMutexLocker lock(&m_mutex);
        attempt.waitLeftMs = waitLeftLocked();
        // During a wait the PIN is not looked up at all: a right one is refused too, and the count
        // does not grow. The lock is held from here to the store, so two simultaneous attempts
        // cannot both pass on the same count.
        if (attempt.waitLeftMs > 0) {
            attempt.outcome = Outcome::Refused;
            KV_LOG(LogWarning, "PinAttempts::check",
                   "[PIN] op=check status=refused by=" << caller << " failures=" << m_failures
                                                       << " wait_ms=" << attempt.waitLeftMs);
            return attempt;
        }
        attempt.user = users.userByPin(pin);
        if (attempt.user.isValid()) {
            attempt.outcome = Outcome::Matched;
            // With nothing to reset, the file is not rewritten and no signal is sent.
            if (m_failures == 0)
                return attempt;
            m_failures = 0;
            m_waitUntil = 0;
            m_waitEnds = 0;
        } else {
            ++m_failures;
            attempt.waitLeftMs = waitAfter(m_failures);
            // The same wait is kept twice: the wall time goes into the file to survive a restart,
            // the monotonic time governs this run.
            m_waitUntil = attempt.waitLeftMs > 0 ? m_wall() + attempt.waitLeftMs : 0;
            m_waitEnds = attempt.waitLeftMs > 0 ? m_monotonic() + attempt.waitLeftMs : 0;
            KV_LOG(LogWarning, "PinAttempts::check",
                   "[PIN] op=check status=wrong by=" << caller << " failures=" << m_failures
                                                     << " wait_ms=" << attempt.waitLeftMs);
        }
        storeLocked();
    }
    // A wrong code within the free ones starts no wait and is not announced.
    if (attempt.outcome == Outcome::Matched || attempt.waitLeftMs > 0)
        Q_EMIT changed();
    return attempt;
}

qint64 PinAttempts::waitLeftMs() const
{
    QMutexLocker lock(&m_mutex);
    return waitLeftLocked();
}

int PinAttempts::failures() const
{
    QMutexLocker lock(&m_mutex);
    return m_failures;
}

TextException PinAttempts::refusal(qint64 waitLeftMs)
{
    return TextException(QCoreApplication::translate("PinAttempts", "Слишком много неверных кодов"),
                         QCoreApplication::translate("PinAttempts", "Повторите через %1").arg(clockText(waitLeftMs)));
}

QString PinAttempts::clockText(qint64 waitLeftMs)
{
    // Rounded up, so that a running wait never shows as 0:00: 1 ms gives 0:01, and 61001 ms gives
    // 62 seconds, shown as 1:02.
    const qint64 seconds = (qMax<qint64>(0, waitLeftMs) + 999) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qint64 PinAttempts::waitLeftLocked() const
{
    if (m_waitEnds == 0)
        return 0;
    return qBound<qint64>(0, m_waitEnds - m_monotonic(), LongestWaitMs);
}

void PinAttempts::storeLocked()
{
    // Without a path the count lives only in memory. A failed write is logged and leaves the state
    // in memory in force.
    if (m_path.isEmpty())
        return;
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("failures"), m_failures},
                                                      {QStringLiteral("wait_until"), double(m_waitUntil)}})
                                .toJson(QJsonDocument::Compact);
    QString error;
    if (!DurableFile::write(m_path, text, &error))
        KV_LOG(LogCritical, "PinAttempts::store", "[PIN] op=store status=error path=" << m_path << " msg=" << error);
}
