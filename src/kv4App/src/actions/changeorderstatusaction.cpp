#include "changeorderstatusaction.h"

#include "actions/actionregistry.h"
#include "actions/ordermovehold.h"
#include "appcore/appenv.h"
#include "appcore/iappcore.h"

KV_REGISTER_ACTION("change_order_status_action", ChangeOrderStatusAction)

namespace {

const QString Packaged = QStringLiteral("packaged");
const QString Given = QStringLiteral("given");

} // namespace

ChangeOrderStatusAction::ChangeOrderStatusAction(const QJsonObject &args, IAppCore *core, const AppEnv *env,
                                                 const PageServices &services, QObject *root)
    : IAction(core, env, services, root), uuid(args.value(QStringLiteral("uuid")).toString()),
      statusName(args.value(QStringLiteral("statusName")).toString())
{
}

QFuture<void> ChangeOrderStatusAction::run()
{
    const TermianlConfig config = env->terminalConfig.get();
    if (!config.is_packaged || statusName == Given)
        return QtFuture::makeReadyFuture();
    const QString next = statusName == Packaged && config.is_given ? Given : Packaged;
    // The status the card showed goes along: the flow moves the order only
    // while it is still stored with it, so a second press or a stale card
    // never moves it twice or back.
    const QJsonObject args{{QStringLiteral("uuid"), uuid},
                           {QStringLiteral("statusName"), next},
                           {QStringLiteral("expectedStatus"), statusName}};
    // The flow's own future, seen without its value: no step is attached to a
    // future that may be finishing elsewhere.
    const auto start = [this, &args] { return QFuture<void>(core->dispatch(QStringLiteral("order_status"), args)); };
    // A press on an order whose last move has not settled is the same press.
    if (services.orderMoveHold)
        return services.orderMoveHold->move(uuid, start);
    return start();
}
