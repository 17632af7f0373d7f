#include "attachkegflow.h"

#include "appcore/flowfactory.h"
#include "flows/flowparams.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/tap.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

KV_REGISTER_FLOW("attach_keg_flow", AttachKegFlow)

AttachKegFlow::AttachKegFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IEditKegFlow(env, services, std::move(request), QStringLiteral("attach_keg_tap_flow"))
{
    kegUuid = this->request.uuid("keg_uuid");
    tapId = this->request.uuid("tap_id");
    rottedDays = this->request.count("rotted_days");
}

FlowKeys AttachKegFlow::requestKeys()
{
    return {FlowKey::uuid("keg_uuid", FlowKey::Need::Required), FlowKey::uuid("tap_id", FlowKey::Need::Required),
            FlowKey::count("rotted_days")};
}

QFuture<QList<QJSValue>> AttachKegFlow::run()
{
    return runKegFlow({QStringLiteral("keg"), QStringLiteral("keg_action")}, [this] { steps(); },
                      [](const AppException &e) {
                          KV_LOG(LogWarning, "AttachKegFlow::run::<lambda_1>::operator ()",
                                 "[FLOW][ATTACHKEG] status=error msg=" << e.text() << " desc=" << e.description());
                      });
}

void AttachKegFlow::steps()
{
    if (rottedDays < 1)
        throw TextException(QCoreApplication::translate("AttachKegFlow", "Некоректный срок годности после открытия"),
                            QString());
    const Tap tap = logicService->tapLogic(tapId).tap().result();
    if (tap.id.isEmpty())
        throw TextException(QCoreApplication::translate("AttachKegFlow", "Неудалось найти кран"), QString());
    Keg keg = findKeg(kegUuid);
    if (!keg.tap_id.isEmpty())
        throw TextException(QCoreApplication::translate("AttachKegFlow", "Кег уже присоединина к крану %1").arg(tap.name),
                            QString());
    refuseBusyTap(tap.id, keg.uuid);
    const qint64 now = VersionClock::now();
    keg.setTapId(tap.id);
    keg.setUpdatedAt(now);
    if (keg.opened_at == 0)
        applyExpiry(keg, now, keg.expired_at, rottedDays);
    saveKeg(keg);
    saveKegAction(makeKegAction(keg, QStringLiteral("attach"), tapId, 0.0, now));
}
