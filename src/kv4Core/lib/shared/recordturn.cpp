#include "recordturn.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

#include <utility>

namespace {

struct Turns
{
    QMutex mutex;
    QWaitCondition freed;
    QSet<QString> taken;
    QHash<QString, int> waiting;
};

Turns &turns()
{
    static Turns registry;
    return registry;
}

} // namespace

RecordTurn::~RecordTurn()
{
    release();
}

RecordTurn::RecordTurn(RecordTurn &&other) noexcept
    : m_key(std::move(other.m_key)), m_held(std::exchange(other.m_held, false))
{
}

RecordTurn &RecordTurn::operator=(RecordTurn &&other) noexcept
{
    if (this != &other) {
        release();
        m_key = std::move(other.m_key);
        m_held = std::exchange(other.m_held, false);
    }
    return *this;
}

RecordTurn RecordTurn::take(const QString &key, int timeoutMs)
{
    if (key.isEmpty())
        return {key, true};
    Turns &registry = turns();
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&registry.mutex);
    if (registry.taken.contains(key)) {
        ++registry.waiting[key];
        while (registry.taken.contains(key) && registry.freed.wait(&registry.mutex, deadline))
            ;
        if (--registry.waiting[key] == 0)
            registry.waiting.remove(key);
        if (registry.taken.contains(key))
            return {};
    }
    registry.taken.insert(key);
    return {key, true};
}

int RecordTurn::waiting(const QString &key)
{
    Turns &registry = turns();
    QMutexLocker lock(&registry.mutex);
    return registry.waiting.value(key);
}

RecordTurn RecordTurn::tryTake(const QString &key)
{
    if (key.isEmpty())
        return {key, true};
    Turns &registry = turns();
    QMutexLocker lock(&registry.mutex);
    if (registry.taken.contains(key))
        return {};
    registry.taken.insert(key);
    return {key, true};
}

void RecordTurn::release()
{
    if (!std::exchange(m_held, false) || m_key.isEmpty())
        return;
    Turns &registry = turns();
    QMutexLocker lock(&registry.mutex);
    registry.taken.remove(m_key);
    registry.freed.wakeAll();
}
