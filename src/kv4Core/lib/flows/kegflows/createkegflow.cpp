#include "createkegflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/nomenclature.h"
#include "entities/tap.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

KV_REGISTER_FLOW("create_keg_flow", CreateKegFlow)

CreateKegFlow::CreateKegFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IEditKegFlow(env, services, std::move(request), QStringLiteral("create_keg_flow"))
{
}

FlowKeys CreateKegFlow::requestKeys()
{
    return KegInput::keys();
}

QFuture<QList<QJSValue>> CreateKegFlow::run()
{
    return runKegFlow({QStringLiteral("keg"), QStringLiteral("keg_action")},
                      [this] {
                          input = KegInput::read(request);
                          input.quantity = volume(request);
                      },
                      [this] {
                          openedAt = request.has("opened_at") ? request.moment("opened_at") : VersionClock::now();
                          steps();
                      },
                      [](const AppException &e) {
                          KV_LOG(LogWarning, "CreateKegFlow::run::<lambda_1>::operator ()",
                                 "[FLOW][CREATEKEG] status=error msg=" << e.text() << " desc=" << e.description());
                      });
}

void CreateKegFlow::steps()
{
    if (!input.tapId.isEmpty()) {
        if (logicService->tapLogic(input.tapId).tap().result().id.isEmpty())
            throw TextException(QCoreApplication::translate("CreateKegFlow", "Кран не найден"), QString());
        refuseBusyTap(input.tapId);
    }
    const Nomenclature nomenclature = logicService->menuLogic(input.menuId).nomenclature().result();
    if (!nomenclature.isValid())
        throw TextException(QCoreApplication::translate("CreateKegFlow", "Номенклатура не найден"), QString());
    if (!nomenclature.isKeg())
        throw TextException(QCoreApplication::translate("CreateKegFlow", "Номенклатура не является кегой"), QString());

    const qint64 now = VersionClock::now();
    Keg keg;
    keg.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    keg.setMenuId(input.menuId);
    keg.setNomenclatureId(nomenclature.id);
    keg.setMarkcode(input.markcode);
    keg.setRrStatus(input.rrStatus);
    keg.setRrDescription(input.rrDescription);
    keg.setQuantity(input.quantity);
    keg.setUsedQuantity(0.0);
    keg.setTapId(input.tapId);
    keg.setProducedAt(input.producedAt);
    // A keg put on a tap is open: since the moment sent, or from now.
    applyExpiry(keg, input.tapId.isEmpty() ? 0 : openedAt, input.expiredAt, input.rottedDays);
    keg.setCreatedBy(env->user.get().id);
    keg.setCreatedAt(now);
    keg.setUpdatedAt(now);
    saveKeg(keg);
    if (!input.tapId.isEmpty())
        saveKegAction(makeKegAction(keg, QStringLiteral("attach"), input.tapId, 0.0, now));
}
