#include "flowfactory.h"

#include "appcore/refusedflow.h"
#include "appcore/unknownflow.h"
#include "shared/keybound.h"
#include "shared/logmessage.h"

#include <QCoreApplication>

QHash<QString, FlowCreator> &FlowFactory::registry()
{
    static QHash<QString, FlowCreator> flows;
    return flows;
}

IFlow *FlowFactory::create(const QString &name, AppEnv *env, const AppServices &services, QJsonObject params)
{
    // A key no record could have never reaches a flow, its queries or its journal.
    if (const OversizedKey key = oversizedKey(params)) {
        KV_LOG(LogWarning, "FlowFactory::create",
               "[FLOW][FACTORY] status=error reason=oversized-key name=" << name << " key=" << key.member
                                                                          << " length=" << key.length);
        const QString reason = QCoreApplication::translate("FlowFactory", "Значение «%1» длиннее %2 знаков")
                                   .arg(key.member)
                                   .arg(MaxKeyLength);
        return new RefusedFlow(env, services, std::move(params), reason);
    }
    const auto it = registry().constFind(name);
    if (it != registry().constEnd())
        return (*it)(env, services, std::move(params));
    KV_LOG(LogWarning, "FlowFactory::create", "[FLOW][FACTORY] status=error reason=unknown-flow-type name=" << name);
    return new UnknownFlow(env, services, std::move(params));
}
