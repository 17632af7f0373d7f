#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <optional>

// Turns the event loop until the future has finished (or the guard runs out),
// then lets pending deleteLater()s happen. True when the future finished.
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return future.isFinished();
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
