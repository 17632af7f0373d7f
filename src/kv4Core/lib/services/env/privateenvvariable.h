#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <functional>

// The base of the observable environment values: owns the `changed` signal.
// A value is written only on the thread the variable lives on (the environment's
// thread); a write from any other thread is posted there, in order, so
// `changed()` and the direct subscriptions always run on that thread. Readers on
// any thread take a copy under the variable's lock.
class PrivateEnvVariable : public QObject
{
    Q_OBJECT
public:
    explicit PrivateEnvVariable(QObject *parent = nullptr) : QObject(parent) {}

    // Runs `callback` inside every write that changes the value, on the variable's thread.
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

    mutable QMutex valueMutex;
};
