#include "fastanimationclock.h"

FastAnimationClock::FastAnimationClock(int speed, QObject *parent)
    : QAnimationDriver(parent)
    , m_speed(speed)
{
    // A frame's time, as the default clock ticks.
    m_tick.setInterval(16);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &QAnimationDriver::advance);
}

qint64 FastAnimationClock::elapsed() const
{
    return QAnimationDriver::elapsed() * m_speed;
}

void FastAnimationClock::start()
{
    QAnimationDriver::start();
    m_tick.start();
}

void FastAnimationClock::stop()
{
    m_tick.stop();
    QAnimationDriver::stop();
}
