#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

// The base of the observable environment values: owns the `changed` signal.
// `changed()` and the direct subscriptions always run on the thread the
// variable lives on (the environment's thread); a change made on any other
// thread is announced there later, once for the changes made meanwhile.
// Readers on any thread take a copy under the variable's lock.
class PrivateEnvVariable : public QObject
{
    Q_OBJECT
public:
    explicit PrivateEnvVariable(QObject *parent = nullptr) : QObject(parent) {}

    // Runs `callback` after every change, on the variable's thread.
    QMetaObject::Connection subscribe(std::function<void()> callback)
    {
        return connect(this, &PrivateEnvVariable::changed, this, std::move(callback), Qt::DirectConnection);
    }

Q_SIGNALS:
    void changed();

protected:
    // True (and `write` queued to the variable's thread) when called on another thread.
    template <typename Write>
    bool postedElsewhere(Write write)
    {
        if (QThread::currentThread() == thread())
            return false;
        QMetaObject::invokeMethod(this, std::move(write), Qt::QueuedConnection);
        return true;
    }

    // Emits `changed()` now on the variable's thread, or posts one emission
    // there (none when one is already waiting).
    void announceChange()
    {
        if (QThread::currentThread() == thread()) {
            Q_EMIT changed();
            return;
        }
        if (m_announcementPending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_announcementPending = false;
                Q_EMIT changed();
            },
            Qt::QueuedConnection);
    }

    mutable QMutex valueMutex;

private:
    std::atomic<bool> m_announcementPending{false};
};
