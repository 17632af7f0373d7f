#include "editkegflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowparams.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/menu.h"
#include "entities/tap.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

KV_REGISTER_FLOW("edit_keg_flow", EditKegFlow)


EditKegFlow::EditKegFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IEditKegFlow(env, services, std::move(request), QStringLiteral("edit_keg_flow"))
{
    kegUuid = this->request.uuid("keg_uuid");
    hasOpenedAt = this->request.has("opened_at");
    hasExpiredAt = this->request.has("expired_at");
    hasRottedDays = this->request.has("rotted_days");
    hasMarkcode = this->request.has("markcode");
}

FlowKeys EditKegFlow::requestKeys()
{
    return KegInput::keys() << FlowKey::uuid("keg_uuid", FlowKey::Need::Required);
}

QFuture<QList<QJSValue>> EditKegFlow::run()
{
    // "keg_action" is announced as well: a change of tap writes its actions.
    return runKegFlow({QStringLiteral("keg"), QStringLiteral("keg_action")},
                      [this] {
                          input = KegInput::read(request);
                          openedAt = request.moment("opened_at");
                          input.quantity = volume(request);
                      }, [this] { steps(); },
                      [](const AppException &e) {
                          KV_LOG(LogWarning, "EditKegFlow::run::<lambda_1>::operator ()",
                                 "[FLOW][EDITKEG] status=error msg=" << e.text() << " desc=" << e.description());
                      });
}

void EditKegFlow::steps()
{
    Keg keg = findKeg(kegUuid);
    if (Keg::millilitres(input.quantity) < Keg::millilitres(keg.used_quantity))
        throw TextException(
            QCoreApplication::translate("EditKegFlow", "Объем кеги не может быть меньше израсходованного"), QString());
    const qint64 now = VersionClock::now();
    // An edit without a menu position keeps the keg's own.
    if (request.has("menu_id")) {
        const Menu menu = logicService->menuLogic(input.menuId).menu().result();
        keg.setMenuId(input.menuId);
        keg.setNomenclatureId(menu.nomenclature_id);
    }
    if (hasMarkcode) {
        keg.setMarkcode(input.markcode);
        keg.setRrStatus(input.rrStatus);
        keg.setRrDescription(input.rrDescription);
    }
    keg.setQuantity(input.quantity);
    moveTap(keg, now);
    keg.setProducedAt(input.producedAt);
    applyDates(keg);
    keg.setCreatedBy(env->user.get().id);
    keg.setUpdatedAt(now);
    saveKeg(keg);
}

// A keg taken off its tap, or moved to another, leaves the same trace as the
// detach and attach flows do; the new tap must exist and be free.
void EditKegFlow::moveTap(Keg &keg, qint64 now)
{
    const QString oldTap = keg.tap_id;
    if (!input.tapId.isEmpty() && input.tapId != oldTap) {
        const Tap tap = logicService->tapLogic(input.tapId).tap().result();
        if (tap.id.isEmpty())
            throw TextException(QCoreApplication::translate("EditKegFlow", "Кран не найден"), QString());
        refuseBusyTap(tap.id, keg.uuid);
    }
    keg.setTapId(input.tapId);
    if (input.tapId == oldTap)
        return;
    if (!oldTap.isEmpty())
        saveKegAction(makeKegAction(keg, QStringLiteral("detach"), oldTap, 0.0, now));
    if (!input.tapId.isEmpty())
        saveKegAction(makeKegAction(keg, QStringLiteral("attach"), input.tapId, 0.0, now));
}

// A date whose key is absent keeps its stored value: an edit of the volume
// alone does not wipe when the keg was opened or when it spoils.
void EditKegFlow::applyDates(Keg &keg) const
{
    const qint64 opened = hasOpenedAt ? openedAt : keg.opened_at;
    const qint64 expired = hasExpiredAt ? input.expiredAt : keg.expired_at;
    const qint64 rotted = (hasOpenedAt || hasRottedDays) ? rottedAt(opened, input.rottedDays) : keg.rotted_at;
    keg.setOpenedAt(opened);
    keg.setExpiredAt(endOfDaySecs(expired));
    keg.setRottedAt(rotted);
}
