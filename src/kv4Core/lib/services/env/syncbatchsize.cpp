#include "syncbatchsize.h"

namespace {
constexpr int FullBatchesToGrow = 20;
}

int SyncBatchSize::effective(int limit) const
{
    return m_current > 0 && m_current < limit ? m_current : limit;
}

void SyncBatchSize::recordSent(int sent, int limit)
{
    const int size = effective(limit);
    if (size >= limit || sent < size)
        return;
    if (++m_successes < FullBatchesToGrow)
        return;
    m_successes = 0;
    m_current = 2 * size < limit ? 2 * size : 0;
}

void SyncBatchSize::shrink(int sent)
{
    m_successes = 0;
    if (sent > 1)
        m_current = sent / 2;
}

void SyncBatchSize::rowRefused(qint64 bytes)
{
    m_current = 0;
    m_successes = 0;
    m_refusedRow = m_refusedRow > 0 ? qMin(m_refusedRow, bytes) : bytes;
}

void SyncBatchSize::rowTaken(qint64 bytes)
{
    if (goesAlone(bytes))
        m_refusedRow = 0;
}
