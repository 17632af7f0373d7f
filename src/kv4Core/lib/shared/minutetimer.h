#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// Wakes its listeners at each change of the wall-clock minute: `timeout()` is
// emitted once per minute while started, each firing re-armed for the next minute.
class MinuteTimer : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit MinuteTimer(QObject *parent = nullptr);

    // Arms the timer for the next minute.
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

    // The local time the timer reads (tests replace it).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Milliseconds from `now` to the same sub-second point of the next minute.
    static int msecsToNextMinute(const QDateTime &now);

Q_SIGNALS:
    void timeout();

private Q_SLOTS:
    void onMinuteTimeOut();

private:
    void scheduleNextMinute();

    QTimer m_timer;
    Clock m_clock = &QDateTime::currentDateTime;
};
