/*
 * Keeps a deadline per failed record; an expired entry stays, so the next failure still doubles.
 */
#include "recordbackoff.h"

#include <algorithm>

bool RecordBackOff::waiting(const QString &record, qint64 now) const
{
    const auto it = m_records.constFind(record);
    return it != m_records.constEnd() && now < it->until;
}

void RecordBackOff::failed(const QString &record, qint64 now)
{
    Wait &wait = m_records[record];
    // After 320 comes 600, not 640.
    wait.seconds = wait.seconds == 0 ? FirstSeconds : std::min(wait.seconds * 2, MaxSeconds);
    wait.until = now + wait.seconds;
}
