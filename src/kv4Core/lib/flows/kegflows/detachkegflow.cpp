#include "detachkegflow.h"

#include "appcore/flowfactory.h"
#include "flows/flowparams.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"

#include <QDateTime>

KV_REGISTER_FLOW("detach_keg_flow", DetachKegFlow)

DetachKegFlow::DetachKegFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IEditKegFlow(env, services, std::move(request), QStringLiteral("detach_keg_tap_flow"))
{
    kegUuid = this->request.uuid("keg_uuid");
}

FlowKeys DetachKegFlow::requestKeys()
{
    return {FlowKey::uuid("keg_uuid", FlowKey::Need::Required)};
}

QFuture<QList<QJSValue>> DetachKegFlow::run()
{
    return runKegFlow({QStringLiteral("keg"), QStringLiteral("keg_action")}, [this] { steps(); },
                      [](const AppException &e) {
                          KV_LOG(LogWarning, "DetachKegFlow::run::<lambda_1>::operator ()",
                                 "[FLOW][DETACHKEG] status=error msg=" << e.text() << " desc=" << e.description());
                      });
}

void DetachKegFlow::steps()
{
    Keg keg = findKeg(kegUuid);
    const qint64 now = VersionClock::now();
    const KegAction detach = makeKegAction(keg, QStringLiteral("detach"), keg.tap_id, 0.0, now);
    keg.setTapId(QString());
    keg.setUpdatedAt(now);
    saveKeg(keg);
    saveKegAction(detach);
}
