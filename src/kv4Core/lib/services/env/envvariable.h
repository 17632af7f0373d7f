#pragma once

#include "envvaluerule.h"
#include "privateenvvariable.h"

#include <QMutexLocker>

// An observable value: `set` stores a value that differs from the held one (by
// EnvValueRule) and then emits `changed()`.
template <typename T>
class EnvVariable : public PrivateEnvVariable
{
public:
    EnvVariable() = default;
    explicit EnvVariable(const T &initial) : m_value(initial) {}

    T get() const
    {
        QMutexLocker lock(&valueMutex);
        return m_value;
    }

    virtual void set(const T &newValue)
    {
        if (postedElsewhere([this, newValue] { set(newValue); }))
            return;
        {
            QMutexLocker lock(&valueMutex);
            if (!EnvValueRule<T>::differs(m_value, newValue))
                return;
            m_value = newValue;
        }
        Q_EMIT changed();
    }

private:
    T m_value{};
};
