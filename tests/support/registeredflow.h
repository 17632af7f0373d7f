#pragma once

#include "appcore/flowfactory.h"
#include "appcore/iflow.h"

#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// The values a request was sent with, for the test doubles that keep them.
struct FlowRequestRecord
{
    static QJsonObject of(const FlowRequest &request) { return request.m_values; }
};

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
        // Declares no key: every request reaches it as it was sent.
        FlowFactory::registry().insert(
            m_name, FlowEntry{{}, [state = m_state](AppEnv *env, const AppServices &services, FlowRequest request) {
                                  return new AnsweringFlow(env, services, std::move(request), state);
                              }});
    }
    ~RegisteredFlow()
    {
        if (m_previous.make)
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
        AnsweringFlow(AppEnv *env, const AppServices &services, FlowRequest request, std::shared_ptr<State> state)
            : IFlow(env, services, std::move(request), QStringLiteral("registered_flow")), m_state(std::move(state))
        {
        }
        QFuture<QList<QJSValue>> run() override
        {
            m_state->calls << FlowRequestRecord::of(request);
            return QtFuture::makeReadyFuture(m_state->answer);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    QString m_name;
    FlowEntry m_previous;
    std::shared_ptr<State> m_state;
};
