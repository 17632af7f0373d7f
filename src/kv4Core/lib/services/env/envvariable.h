#pragma once

#include "envvaluerule.h"
#include "privateenvvariable.h"

#include <QMutexLocker>

#include <utility>

// An observable value: `set` stores a value that differs from the held one (by
// EnvValueRule) and then announces `changed()`. The value is stored at once,
// from any thread, so the next reader anywhere sees it; `changed()` and the
// subscriptions run on the variable's thread.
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

    // The value with the number of stored changes made before it.
    std::pair<T, quint64> versioned() const
    {
        QMutexLocker lock(&valueMutex);
        return {m_value, m_version};
    }

    virtual void set(const T &newValue) { store(newValue, nullptr); }

    // Stores `newValue` only when no change was stored since `version` was
    // read (by `versioned`); false when one was.
    bool setIfUnchangedSince(quint64 version, const T &newValue) { return store(newValue, &version); }

private:
    bool store(const T &newValue, const quint64 *unchangedSince)
    {
        {
            QMutexLocker lock(&valueMutex);
            if (unchangedSince && *unchangedSince != m_version)
                return false;
            if (!EnvValueRule<T>::differs(m_value, newValue))
                return true;
            m_value = newValue;
            ++m_version;
        }
        announceChange();
        return true;
    }

    T m_value{};
    quint64 m_version = 0;
};
