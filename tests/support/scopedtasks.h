#pragma once

#include <QList>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Work a test hands to other threads while that work reaches into the test's
// own stack (semaphores, flags, lists captured by reference). Every such piece
// of work goes through one of these, declared after the locals it touches: the
// end of the scope, on success, on a failed check or on an exception, first
// runs `unblock` (which frees whatever the work may be waiting on) and then
// waits, within a bound, until every piece has returned or been dropped
// unrun. Past the bound the process aborts with a message: letting the scope
// end would leave the work writing into a dead stack frame.
class ScopedTasks
{
public:
    explicit ScopedTasks(std::function<void()> unblock = {}, int boundMs = 30000);
    ~ScopedTasks();
    ScopedTasks(const ScopedTasks &) = delete;
    ScopedTasks &operator=(const ScopedTasks &) = delete;

    // The one entry point: a callable that counts as running from now until
    // its call has returned or the last copy of it is destroyed unrun.
    template <typename F>
    auto wrap(F work);

    // QtConcurrent::run of the wrapped work, on the global pool or on `pool`.
    template <typename F, typename... Args>
    auto run(F work, Args &&...args)
    {
        return QtConcurrent::run(wrap(std::move(work)), std::forward<Args>(args)...);
    }
    template <typename F, typename... Args>
    auto run(QThreadPool *pool, F work, Args &&...args)
    {
        return QtConcurrent::run(pool, wrap(std::move(work)), std::forward<Args>(args)...);
    }

    // QThreadPool::start of the wrapped work.
    template <typename F>
    void start(QThreadPool *pool, F work)
    {
        pool->start(std::function<void()>(wrap(std::move(work))));
    }

    // A thread of its own running the wrapped work, started; the scope waits
    // for it and deletes it.
    template <typename F>
    QThread *thread(F work)
    {
        QThread *created = QThread::create(wrap(std::move(work)));
        m_threads << created;
        created->start();
        return created;
    }

    // Waits (within the bound) until no wrapped work is running; true when none is.
    bool waitAll(int ms);

private:
    struct State
    {
        QMutex lock;
        QWaitCondition idle;
        int running = 0;
    };

    // Held by every copy of one wrapped work; the work counts as running
    // until `end` is called or the last copy goes.
    class Ticket
    {
    public:
        explicit Ticket(std::shared_ptr<State> state);
        ~Ticket() { end(); }
        void end();

    private:
        std::shared_ptr<State> m_state;
        std::atomic_bool m_ended = false;
    };

    template <typename F>
    struct Wrapped
    {
        // Declared first, destroyed last: the work's captures go before the
        // scope may end.
        std::shared_ptr<Ticket> ticket;
        F work;

        template <typename... Args>
        auto operator()(Args &&...args) -> std::invoke_result_t<F &, Args...>
        {
            struct EndOnReturn
            {
                Ticket *ticket;
                ~EndOnReturn() { ticket->end(); }
            } ending{ticket.get()};
            return work(std::forward<Args>(args)...);
        }
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::function<void()> m_unblock;
    int m_boundMs;
    QList<QThread *> m_threads;
};

template <typename F>
auto ScopedTasks::wrap(F work)
{
    return Wrapped<F>{std::make_shared<Ticket>(m_state), std::move(work)};
}
