#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

// Waits for a future without blocking in QFuture::waitForFinished, which may
// take a task that has not started yet over and run it on the waiting (main)
// thread. Tests that care on which thread work runs wait this way. Rethrows
// the future's exception.
template <typename T>
T awaitFuture(QFuture<T> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// Runs `work` on a thread of `pool` (never on the calling thread) and returns its result.
template <typename Work>
auto runOnPool(QThreadPool *pool, Work work)
{
    return awaitFuture(QtConcurrent::run(pool, std::move(work)));
}

template <typename Work>
auto runOnPool(Work work)
{
    return runOnPool(QThreadPool::globalInstance(), std::move(work));
}
