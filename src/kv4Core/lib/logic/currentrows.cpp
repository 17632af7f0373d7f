#include "currentrows.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "logic/orderlogic.h"
#include "logic/shiftlogic.h"

namespace CurrentRows {

Shift generalShift()
{
    return ShiftLogic(QString()).lastGeneral().result();
}

Shift personalShift(int userId)
{
    const Shift general = generalShift();
    if (general.uuidValue().isEmpty())
        return Shift();
    return ShiftLogic(general.uuidValue()).personalByUserId(userId).result();
}

Order selectedOrder(const AppEnv &env)
{
    const QString uuid = env.selectedOrder.get().uuidValue();
    if (uuid.isEmpty())
        return Order();
    return OrderLogic(uuid).order().result();
}

} // namespace CurrentRows
