#pragma once

#include <QtGlobal>

// How many journal rows the back-office synchronisation sends per request: the
// configured limit, halved after a request that was too large and doubled again
// after 20 full batches in a row. A refusal that was one row's (the row alone
// refused and set aside) says nothing of the batch: it is back to the limit.
class SyncBatchSize
{
public:
    // The rows to take for the next request under `limit`.
    int effective(int limit) const;
    // After a request that went through, carrying `sent` rows.
    void recordSent(int sent, int limit);
    // After a request that failed for being too large, carrying `sent` rows.
    void shrink(int sent);
    // After one row of `bytes`, sent alone, was refused for its own size and
    // set aside: the batch is back to the limit, and a row at least that
    // large goes alone from now on (in a batch it would only have the batch
    // refused and halved again).
    void rowRefused(qint64 bytes);
    // Whether a row of `bytes` goes alone.
    bool goesAlone(qint64 bytes) const { return m_refusedRow > 0 && bytes >= m_refusedRow; }
    // After a request that went through with a row of `bytes` alone: rows
    // that large are taken again.
    void rowTaken(qint64 bytes);

private:
    int m_current = 0;
    int m_successes = 0;
    // The smallest row refused alone for its size; 0 while none is known.
    qint64 m_refusedRow = 0;
};
