#pragma once

#include <QSemaphore>
#include <QThreadPool>

// Keeps every thread of the global pool busy until `release` (or the end of
// its life): work sent to the pool meanwhile waits, so a test can act (destroy
// an object, write a row) before that work starts.
class HeldPool
{
public:
    HeldPool();
    ~HeldPool();
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    // Lets the pool go on; waits for nothing.
    void release();

private:
    QThreadPool *m_pool;
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_held = true;
};
