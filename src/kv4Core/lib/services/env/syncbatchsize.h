#pragma once

// How many journal rows the back-office synchronisation sends per request: the
// configured limit, halved after a request that was too large and doubled again
// after 20 full batches in a row.
class SyncBatchSize
{
public:
    // The rows to take for the next request under `limit`.
    int effective(int limit) const;
    // After a request that went through, carrying `sent` rows.
    void recordSent(int sent, int limit);
    // After a request that failed for being too large, carrying `sent` rows.
    void shrink(int sent);

private:
    int m_current = 0;
    int m_successes = 0;
};
