#include "scopedtasks.h"

#include <QDeadlineTimer>
#include <QtGlobal>

ScopedTasks::Ticket::Ticket(std::shared_ptr<State> state) : m_state(std::move(state))
{
    QMutexLocker locked(&m_state->lock);
    ++m_state->running;
}

void ScopedTasks::Ticket::end()
{
    if (m_ended.exchange(true))
        return;
    QMutexLocker locked(&m_state->lock);
    if (--m_state->running == 0)
        m_state->idle.wakeAll();
}

ScopedTasks::ScopedTasks(std::function<void()> unblock, int boundMs) : m_unblock(std::move(unblock)), m_boundMs(boundMs)
{
}

ScopedTasks::~ScopedTasks()
{
    if (m_unblock)
        m_unblock();
    const QDeadlineTimer deadline(m_boundMs);
    if (!waitAll(m_boundMs))
        qFatal("ScopedTasks: work still running %d ms after its scope ended", m_boundMs);
    for (QThread *thread : std::as_const(m_threads)) {
        if (!thread->wait(deadline))
            qFatal("ScopedTasks: a thread still running %d ms after its scope ended", m_boundMs);
        delete thread;
    }
}

bool ScopedTasks::waitAll(int ms)
{
    const QDeadlineTimer deadline(ms);
    QMutexLocker locked(&m_state->lock);
    while (m_state->running > 0) {
        if (!m_state->idle.wait(&m_state->lock, deadline))
            return m_state->running == 0;
    }
    return true;
}
