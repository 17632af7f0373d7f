#pragma once

#include <QMutexLocker>
#include <QRecursiveMutex>

#include <memory>

// Lets work on other threads touch an object only while it lives. The object
// owns the token and ends it first thing in its destructor; a step holds a Ref
// and runs only while the token has not ended. Ending waits for a step that is
// running (steps are short: a count, a posted call, a log line).
class AliveToken
{
    struct State
    {
        QRecursiveMutex mutex;
        bool alive = true;
    };

public:
    class Ref
    {
    public:
        // Runs `step` when the owner still lives; the owner is not destroyed meanwhile.
        template <typename Step>
        void ifAlive(Step &&step) const
        {
            QMutexLocker lock(&m_state->mutex);
            if (m_state->alive)
                step();
        }

    private:
        friend class AliveToken;
        explicit Ref(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    AliveToken() : m_state(std::make_shared<State>()) {}
    ~AliveToken() { end(); }
    AliveToken(const AliveToken &) = delete;
    AliveToken &operator=(const AliveToken &) = delete;

    Ref ref() const { return Ref(m_state); }
    void end()
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->alive = false;
    }

private:
    std::shared_ptr<State> m_state;
};
