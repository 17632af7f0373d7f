#pragma once

#include <QtGlobal>

// When the held rows of one journal are tried again. A retry goes in rounds:
// a round walks the held rows in journal order, trying each record's first
// held row once, and may spread over several cycles; the next round starts
// the interval after the end of the one before, so a held record is tried at
// most once per interval. The interval doubles after a round that held a row
// again, up to the maximum, and falls back to the first after a round that
// held none. The clock is a steady one, in seconds.
class HeldRetrySchedule
{
public:
    static constexpr qint64 FirstIntervalSeconds = 60;
    static constexpr qint64 MaxIntervalSeconds = 3600;

    // Whether a round runs at `now`: the one under way, or a new one when due.
    bool begin(qint64 now);
    bool active() const { return m_active; }
    // The journal id of the last row tried in the round under way.
    qint64 after() const { return m_after; }
    // A row of the round was tried; `heldAgain` when it was refused again.
    void tried(qint64 id, bool heldAgain);
    // The round has tried every held row: the next is due one interval from `now`.
    void end(qint64 now);
    // A new round is due at once, from the first held row (a start of the service).
    void restart();

private:
    bool m_active = false;
    bool m_heldAgain = false;
    qint64 m_after = 0;
    qint64 m_next = 0;
    qint64 m_interval = FirstIntervalSeconds;
};
