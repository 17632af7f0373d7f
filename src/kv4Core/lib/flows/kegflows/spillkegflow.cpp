#include "spillkegflow.h"

#include "appcore/flowfactory.h"
#include "flows/flowparams.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "repos/versionclock.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>

KV_REGISTER_FLOW("spill_keg_flow", SpillKegFlow)

SpillKegFlow::SpillKegFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IEditKegFlow(env, services, std::move(request), QStringLiteral("spill_keg_flow"))
{
    kegUuid = this->request.uuid("keg_uuid");
}

FlowKeys SpillKegFlow::requestKeys()
{
    return {FlowKey::uuid("keg_uuid", FlowKey::Need::Required), FlowKey::quantity("quantity", FlowKey::Need::Required)};
}

QFuture<QList<QJSValue>> SpillKegFlow::run()
{
    // Nothing, less than a millilitre or a negative amount (which would
    // refill the keg) is no spill.
    return runKegFlow({QStringLiteral("keg"), QStringLiteral("keg_action")},
                      [this] {
                          quantity = litres(request, "quantity",
                                            QCoreApplication::translate(
                                                "SpillKegFlow", "Количество для списания должно быть больше нуля"));
                      },
                      [this] { steps(); },
                      [](const AppException &e) {
                          KV_LOG(LogWarning, "SpillKegFlow::run::<lambda_1>::operator ()",
                                 "[FLOW][SPILLKEG] status=error msg=" << e.text() << " desc=" << e.description());
                      });
}

void SpillKegFlow::steps()
{
    Keg keg = findKeg(kegUuid);
    // Exactly what is left may be spilled.
    if (!keg.holds(quantity))
        throw TextException(QCoreApplication::translate("SpillKegFlow", "Нельзя списать больше, чем осталось"), QString());
    const qint64 now = VersionClock::now();
    const KegAction spill = makeKegAction(keg, QStringLiteral("spill"), QString(), quantity, now);
    keg.setUsedQuantity(keg.usedWith(quantity));
    keg.setUpdatedAt(now);
    saveKeg(keg);
    saveKegAction(spill);
}
