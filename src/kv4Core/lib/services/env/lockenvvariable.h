#pragma once

#include "privateenvvariable.h"

#include <QString>

// A text that can be locked for the rest of the process life. Until then every
// `set` stores the text and emits `changed()`, also when it is the held text.
class LockEnvVariable : public PrivateEnvVariable
{
public:
    LockEnvVariable() = default;

    QString get() const;
    bool isLocked() const;

    virtual void set(const QString &newValue);
    // From now on every `set` is ignored. Ordered with the writes before it.
    void lock();
    // Accepts new values again: only a reset to a fresh installation does this.
    void unlock();

private:
    QString m_value;
    bool m_locked = false;
};
