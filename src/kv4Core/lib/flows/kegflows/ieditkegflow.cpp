#include "ieditkegflow.h"

#include "appcore/appenv.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/tap.h"
#include "flows/flowparams.h"
#include "flows/flowrights.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

#include <cmath>


namespace {

QString kegTr(const char *text)
{
    return QCoreApplication::translate("IEditKegFlow", text);
}

} // namespace

IEditKegFlow::IEditKegFlow(AppEnv *env, const AppServices &services, FlowRequest request, QString name)
    : IFlow(env, services, std::move(request), std::move(name))
{
}

Keg IEditKegFlow::findKeg(const QString &kegUuid) const
{
    const Keg keg = logicService->kegLogic(kegUuid).keg().result();
    if (keg.uuid.isEmpty())
        throw TextException(kegTr("Не удалось найти кегу"), QString());
    return keg;
}

void IEditKegFlow::validateVolume(double quantity)
{
    if (!std::isfinite(quantity) || Keg::millilitres(quantity) <= 0)
        throw TextException(kegTr("Объем кеги должен быть больше нуля"), QString());
}

double IEditKegFlow::litres(const FlowRequest &request, const char *key, const QString &tooSmall)
{
    const double value = request.quantity(key);
    if (Keg::millilitres(value) <= 0)
        throw TextException(tooSmall, QString());
    return Keg::toMillilitre(value);
}

double IEditKegFlow::volume(const FlowRequest &request)
{
    return litres(request, "quantity", kegTr("Объем кеги должен быть больше нуля"));
}

void IEditKegFlow::applyExpiry(Keg &keg, qint64 openedAt, qint64 expiredAt, int rottedDays)
{
    keg.setOpenedAt(openedAt);
    keg.setExpiredAt(endOfDaySecs(expiredAt));
    keg.setRottedAt(rottedAt(openedAt, rottedDays));
}

qint64 IEditKegFlow::endOfDaySecs(qint64 seconds)
{
    if (seconds == 0)
        return 0;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    return QDateTime(local.date(), QTime(23, 59, 59, 999), Qt::LocalTime).toSecsSinceEpoch();
}

qint64 IEditKegFlow::rottedAt(qint64 openedAt, int rottedDays)
{
    if (openedAt == 0 || rottedDays <= 0)
        return 0;
    return openedAt + qint64(rottedDays) * 86400;
}

KegAction IEditKegFlow::makeKegAction(const Keg &keg, const QString &type, const QString &tapId, double quantity,
                                      qint64 time) const
{
    KegAction action;
    action.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    action.setKegUuid(keg.uuid);
    action.setType(type);
    action.setQuantity(Keg::toMillilitre(quantity));
    action.setReceiptItemUuid(QStringLiteral(""));
    action.setTapId(tapId);
    action.setCreatedBy(env->user.get().id);
    action.setCreatedAt(time);
    action.setUpdatedAt(time);
    return action;
}

void IEditKegFlow::saveKeg(const Keg &keg)
{
    writeAndJournal(journal(), keg);
}

void IEditKegFlow::saveKegAction(const KegAction &action)
{
    writeAndJournal(journal(), action);
}

void IEditKegFlow::refuseBusyTap(const QString &tapId, const QString &kegUuid) const
{
    const Keg onTap = logicService->tapLogic(tapId).keg().result();
    if (!onTap.uuid.isEmpty() && onTap.uuid != kegUuid)
        throw TextException(kegTr("К крану уже подключена кега"), QString());
}

SyncModel &IEditKegFlow::journal() const
{
    return env->syncModel;
}

void IEditKegFlow::requireKegRight() const
{
    requireFlowRight(userAccessService, QStringLiteral("edit_openned_keg"));
}

KegInput KegInput::read(const FlowRequest &request)
{
    KegInput input;
    input.menuId = request.id("menu_id");
    input.tapId = request.uuid("tap_id");
    input.producedAt = request.moment("produced_at");
    input.expiredAt = request.moment("expired_at");
    input.rottedDays = request.count("rotted_days");
    input.markcode = request.text("markcode");
    input.rrStatus = request.text("rr_status");
    input.rrDescription = request.text("rr_description");
    return input;
}

FlowKeys KegInput::keys()
{
    return {FlowKey::id("menu_id"),
            FlowKey::uuid("tap_id"),
            FlowKey::moment("produced_at"),
            FlowKey::moment("expired_at"),
            FlowKey::moment("opened_at"),
            FlowKey::count("rotted_days"),
            FlowKey::text("markcode"),
            FlowKey::text("rr_status"),
            FlowKey::text("rr_description"),
            FlowKey::quantity("quantity", FlowKey::Need::Required)};
}
