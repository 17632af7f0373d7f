#include "minutetimer.h"

MinuteTimer::MinuteTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MinuteTimer::onMinuteTimeOut);
}

void MinuteTimer::start()
{
    scheduleNextMinute();
}

void MinuteTimer::stop()
{
    m_timer.stop();
}

int MinuteTimer::msecsToNextMinute(const QDateTime &now)
{
    return (60 - now.time().second()) * 1000;
}

void MinuteTimer::onMinuteTimeOut()
{
    Q_EMIT timeout();
    scheduleNextMinute();
}

void MinuteTimer::scheduleNextMinute()
{
    m_timer.start(msecsToNextMinute(m_clock()));
}
