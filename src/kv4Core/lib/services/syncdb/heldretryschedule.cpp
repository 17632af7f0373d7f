#include "heldretryschedule.h"

#include <algorithm>

bool HeldRetrySchedule::begin(qint64 now)
{
    if (!m_active && now >= m_next) {
        m_active = true;
        m_heldAgain = false;
        m_after = 0;
    }
    return m_active;
}

void HeldRetrySchedule::tried(qint64 id, bool heldAgain)
{
    m_after = std::max(m_after, id);
    m_heldAgain = m_heldAgain || heldAgain;
}

void HeldRetrySchedule::end(qint64 now)
{
    // A row held again is likely too large indeed: it is tried less and less often.
    m_interval = m_heldAgain ? std::min(m_interval * 2, MaxIntervalSeconds) : FirstIntervalSeconds;
    m_next = now + m_interval;
    m_active = false;
}

void HeldRetrySchedule::restart()
{
    m_active = false;
    m_next = 0;
}
