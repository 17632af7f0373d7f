#include "flowfactory.h"

#include "appcore/refusedflow.h"
#include "appcore/unknownflow.h"
#include "shared/keybound.h"
#include "shared/appexception.h"
#include "shared/logmessage.h"

#include <QCoreApplication>

QHash<QString, FlowEntry> &FlowFactory::registry()
{
    static QHash<QString, FlowEntry> flows;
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
        return new RefusedFlow(env, services, reason);
    }
    const auto it = registry().constFind(name);
    if (it == registry().constEnd()) {
        KV_LOG(LogWarning, "FlowFactory::create", "[FLOW][FACTORY] status=error reason=unknown-flow-type name=" << name);
        return new UnknownFlow(env, services);
    }
    // Every declared key is read by its kind before the flow exists: a value
    // it does not admit refuses the whole request, before anything is written.
    FlowRequest request(std::move(params), it->keys);
    try {
        request.check();
    } catch (const AppException &e) {
        KV_LOG(LogWarning, "FlowFactory::create",
               "[FLOW][FACTORY] status=error msg=" << e.text() << " reason=refused-value name=" << name
                                                   << " key=" << e.description());
        return new RefusedFlow(env, services, e.description());
    }
    return it->make(env, services, std::move(request));
}
