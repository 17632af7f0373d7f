#pragma once

#include "shared/appexception.h"

#include <QCoreApplication>
#include <QFuture>
#include <QThread>

// Waits on the main thread until the future has finished, serving the main
// thread's events meanwhile (queued calls and signals are delivered as they
// would be in the application). Unlike QFuture::waitForFinished it never runs
// a pool task that has not started yet on the waiting thread, so work sent to
// the pool really runs there. Finally delivers what the work queued to the
// main thread, and rethrows the future's exception, if any.
template <typename T>
void awaitFuture(QFuture<T> future)
{
    while (!future.isFinished()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    future.waitForFinished();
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
