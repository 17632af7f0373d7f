/*
 * Guards a text and its lock flag with one mutex, while writes, locks and unlocks that
 * postedElsewhere takes over run as repeated calls.
 */
#include "lockenvvariable.h"

#include <QMutexLocker>

QString LockEnvVariable::get() const
{
    QMutexLocker lock(&valueMutex);
    return m_value;
}

bool LockEnvVariable::isLocked() const
{
    QMutexLocker lock(&valueMutex);
    return m_locked;
}

void LockEnvVariable::set(const QString &newValue)
{
    if (postedElsewhere([this, newValue] { set(newValue); }))
        return;
    {
        QMutexLocker lock(&valueMutex);
        if (m_locked)
            return;
        m_value = newValue;
    }
    // Emitted with the mutex released, so a directly connected slot can call get() without
    // blocking on it.
    Q_EMIT changed();
}

void LockEnvVariable::lock()
{
    if (postedElsewhere([this] { lock(); }))
        return;
    QMutexLocker locker(&valueMutex);
    m_locked = true;
}

void LockEnvVariable::unlock()
{
    if (postedElsewhere([this] { unlock(); }))
        return;
    QMutexLocker locker(&valueMutex);
    m_locked = false;
}
