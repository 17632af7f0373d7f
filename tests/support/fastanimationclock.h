#pragma once

#include <QAnimationDriver>
#include <QTimer>

// The clock of a window's animations (a page pushed on the stack, a popup
// opening), run `speed` times as fast as the wall clock while installed:
// every animation still runs through its frames, each drawn and its end
// signalled as in the program, in a fraction of the time. Timers keep the
// wall clock (a key's hold, a quiet period).
class FastAnimationClock : public QAnimationDriver
{
public:
    explicit FastAnimationClock(int speed, QObject *parent = nullptr);

    qint64 elapsed() const override;

protected:
    void start() override;
    void stop() override;

private:
    QTimer m_tick;
    int m_speed;
};
