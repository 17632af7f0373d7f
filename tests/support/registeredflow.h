#pragma once

#include "appcore/flowfactory.h"
#include "appcore/iflow.h"

#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// An operation registered under a name for the life of the object, for the
// operations a test needs the core to have: it answers at once with the
// given result list (empty: success) and keeps the arguments of every run.
// The core's own operation of that name, if any, comes back afterwards.
class RegisteredFlow
{
public:
    explicit RegisteredFlow(QString name, QList<QJSValue> answer = {})
        : m_name(std::move(name)), m_previous(FlowFactory::registry().value(m_name)), m_state(std::make_shared<State>())
    {
        m_state->answer = std::move(answer);
        FlowFactory::registry().insert(m_name, [state = m_state](AppEnv *env, const AppServices &services,
                                                                QJsonObject params) {
            return new AnsweringFlow(env, services, std::move(params), state);
        });
    }
    ~RegisteredFlow()
    {
        if (m_previous)
            FlowFactory::registry().insert(m_name, m_previous);
        else
            FlowFactory::registry().remove(m_name);
    }
    RegisteredFlow(const RegisteredFlow &) = delete;
    RegisteredFlow &operator=(const RegisteredFlow &) = delete;

    // The arguments of each run so far, oldest first.
    const QList<QJsonObject> &calls() const { return m_state->calls; }
    void answerWith(QList<QJSValue> answer) { m_state->answer = std::move(answer); }

private:
    struct State
    {
        QList<QJSValue> answer;
        QList<QJsonObject> calls;
    };

    class AnsweringFlow : public IFlow
    {
    public:
        AnsweringFlow(AppEnv *env, const AppServices &services, QJsonObject params, std::shared_ptr<State> state)
            : IFlow(env, services, std::move(params), QStringLiteral("registered_flow")), m_state(std::move(state))
        {
        }
        QFuture<QList<QJSValue>> run() override
        {
            m_state->calls << args;
            return QtFuture::makeReadyFuture(m_state->answer);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    QString m_name;
    FlowCreator m_previous;
    std::shared_ptr<State> m_state;
};
