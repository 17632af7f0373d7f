#include "icodecheckservice.h"

#include "appcore/appenv.h"
#include "entities/kktpaymentobject.h"
#include "entities/menu.h"
#include "services/env/markcode.h"

bool ICodeCheckService::isMarkedGoods(int kktPaymentObjectId) const
{
    if (!env || env->pointConfig.get().is_horeca)
        return false;
    const KktPaymentObject object = env->kktPaymentObjectModel.kktPaymentObjectById(kktPaymentObjectId);
    return object.isValid() && (object.system_code == 31 || object.system_code == 33);
}

bool ICodeCheckService::needsMarkCodeScan(const Menu &menu, const MarkCode &code) const
{
    return !code.hasSerial() && isMarkedGoods(menu.kkt_payment_object_id);
}
