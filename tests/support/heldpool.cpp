/*
 * Fills the global pool with one blocking task for each thread it may run, and constructs only
 * once they all run.
 */
#include "heldpool.h"

HeldPool::HeldPool() : m_pool(QThreadPool::globalInstance()), m_threads(m_pool->maxThreadCount())
{
    for (int i = 0; i < m_threads; ++i) {
        m_tasks.start(m_pool, [this] {
            m_started.release();
            m_release.acquire();
        });
    }
    m_started.acquire(m_threads);
}

HeldPool::~HeldPool() = default;

void HeldPool::release()
{
    // The exchange lets only the first call release the permits, so the destructor may follow an
    // explicit release.
    if (!m_held.exchange(false))
        return;
    m_release.release(m_threads);
}
