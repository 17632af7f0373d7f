#include "flowguards.h"

#include "appcore/appenv.h"
#include "flows/flowselection.h"
#include "appcore/iflow.h"
#include "logic/logicservice.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/textexception.h"

#include <QCoreApplication>

void throwIfRefused(const AccessResult &access, const QString &title)
{
    if (!access.allowed)
        throw TextException(title, access.message);
}

Order existingOrder(const LogicService &logic, const QString &uuid, const char *context)
{
    const Order order = logic.orderLogic(uuid).order().result();
    if (order.uuid.isEmpty())
        throw TextException(QCoreApplication::translate(context, "Заказ не найден!"), QString());
    return order;
}

void requireMoneyMayChange(const BusinessAccessService &access, const QString &orderUuid, const QString &title)
{
    throwIfRefused(access.check(BusinessAccessService::EditOrder, orderUuid), title);
}

QString namedOrder(const AppEnv &env, const IFlow &flow, const QString &named, const QString &title)
{
    if (!named.isEmpty())
        return named;
    const QString selected = FlowSelection::orderOf(env, flow, named);
    if (selected.isEmpty())
        throw TextException(title, QCoreApplication::translate("FlowGuards", "Заказ не выбран"));
    return selected;
}
