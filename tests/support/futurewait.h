#pragma once

#include "shared/appexception.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <type_traits>

// Waiting on futures in tests. None of these blocks in QFuture::waitForFinished
// while the future runs: that may take a pool task that has not started yet
// over and run it on the waiting (main) thread, so work sent to the pool would
// not really run there. They turn the main thread's event loop instead, so
// queued calls and signals arrive as they would in the application.

// Turns the event loop until the future has finished or `guardMs` has passed,
// then delivers what the work posted to the waiting thread. True when the
// future finished.
template <typename T>
bool waitFor(const QFuture<T> &future, int guardMs = 20000)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(guardMs, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return future.isFinished();
}

// Waits until the future has finished and gives its result; rethrows the
// future's exception.
template <typename T>
T awaitFuture(QFuture<T> future)
{
    while (!waitFor(future)) {
    }
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// Awaits the future; the text of the AppException it failed with ("failed"
// when that text is empty), or an empty text when it succeeded.
template <typename T>
QString failureText(QFuture<T> future)
{
    try {
        awaitFuture(future);
    } catch (const AppException &e) {
        return e.text().isEmpty() ? QStringLiteral("failed") : e.text();
    }
    return {};
}

// Awaits the future; true when it failed with an exception of class E.
template <typename E, typename T>
bool failsWith(QFuture<T> future)
{
    try {
        awaitFuture(future);
    } catch (const E &) {
        return true;
    }
    return false;
}

// The exception of class E a finished future holds, if it holds one.
template <typename E, typename T>
std::optional<E> failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const E &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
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
