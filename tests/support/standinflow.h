#pragma once

#include "appcore/flowfactory.h"
#include "appcore/iflow.h"

#include <optional>

// A flow that succeeds at once, registered under a name for the life of the
// object, for an operation the test does not want to run for real; whatever
// was registered under the name before comes back afterwards.
class RegisteredFlow
{
public:
    explicit RegisteredFlow(QString name) : m_name(std::move(name))
    {
        if (FlowFactory::registry().contains(m_name))
            m_previous = FlowFactory::registry().value(m_name);
        FlowFactory::registry().insert(m_name, [](AppEnv *env, const AppServices &services, QJsonObject params) {
            return new Succeeding(env, services, std::move(params));
        });
    }
    ~RegisteredFlow()
    {
        if (m_previous)
            FlowFactory::registry().insert(m_name, *m_previous);
        else
            FlowFactory::registry().remove(m_name);
    }
    RegisteredFlow(const RegisteredFlow &) = delete;
    RegisteredFlow &operator=(const RegisteredFlow &) = delete;

private:
    class Succeeding : public IFlow
    {
    public:
        Succeeding(AppEnv *env, const AppServices &services, QJsonObject params)
            : IFlow(env, services, std::move(params), QStringLiteral("stand_in_flow"))
        {
        }
        QFuture<QList<QJSValue>> run() override { return QtFuture::makeReadyFuture(QList<QJSValue>{}); }
    };

    QString m_name;
    std::optional<FlowCreator> m_previous;
};
