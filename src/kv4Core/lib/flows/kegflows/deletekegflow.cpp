#include "deletekegflow.h"

#include "appcore/flowfactory.h"
#include "flows/flowparams.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"

#include <QDateTime>

KV_REGISTER_FLOW("delete_keg_flow", DeleteKegFlow)

DeleteKegFlow::DeleteKegFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IEditKegFlow(env, services, std::move(request), QStringLiteral("delete_keg_flow"))
{
    kegUuid = this->request.uuid("keg_uuid");
}

FlowKeys DeleteKegFlow::requestKeys()
{
    return {FlowKey::uuid("keg_uuid", FlowKey::Need::Required)};
}

QFuture<QList<QJSValue>> DeleteKegFlow::run()
{
    return runKegFlow({QStringLiteral("keg"), QStringLiteral("keg_action")}, [this] { steps(); },
                      [](const AppException &e) {
                          KV_LOG(LogWarning, "DeleteKegFlow::run::<lambda_1>::operator ()",
                                 "[FLOW][DELETEKEG] status=error msg=" << e.text() << " desc=" << e.description());
                      });
}

void DeleteKegFlow::steps()
{
    Keg keg = findKeg(kegUuid);
    const qint64 now = VersionClock::now();
    if (!keg.tap_id.isEmpty()) {
        const KegAction detach = makeKegAction(keg, QStringLiteral("detach"), keg.tap_id, 0.0, now);
        keg.setTapId(QString());
        saveKegAction(detach);
    }
    keg.setDeletedAt(now);
    keg.setUpdatedAt(now);
    saveKeg(keg);
}
