#include "flowfactory.h"

#include "appcore/unknownflow.h"
#include "shared/logmessage.h"

QHash<QString, FlowCreator> &FlowFactory::registry()
{
    static QHash<QString, FlowCreator> flows;
    return flows;
}

IFlow *FlowFactory::create(const QString &name, AppEnv *env, const AppServices &services, QJsonObject params)
{
    const auto it = registry().constFind(name);
    if (it != registry().constEnd())
        return (*it)(env, services, std::move(params));
    KV_LOG(LogWarning, "FlowFactory::create", "[FLOW][FACTORY] status=error reason=unknown-flow-type name=" << name);
    return new UnknownFlow(env, services, std::move(params));
}
