#pragma once

#include "scopedtasks.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

// Keeps every thread of the global pool busy until `release` (or the end of
// its life): work sent to the pool meanwhile waits, so a test can act (destroy
// an object, write a row) before that work starts. Its end releases the pool
// and waits until every holding task has left its semaphores.
class HeldPool
{
public:
    HeldPool();
    ~HeldPool();
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    // Lets the pool go on; waits for nothing. Callable from any thread.
    void release();

private:
    QThreadPool *m_pool;
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
    std::atomic_bool m_held = true;
    // Last, so it ends first: the holding tasks are gone before the semaphores.
    ScopedTasks m_tasks{[this] { release(); }};
};
