#include "menulogic.h"

#include "entities/kktpaymentobject.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "logic/querypattern.h"

QFuture<Menu> MenuLogic::menu() const
{
    return QueryPattern::single<Menu>(fillSql(QStringLiteral("SELECT * FROM menu WHERE id = %1"), {m_id}));
}

QFuture<Nomenclature> MenuLogic::nomenclature() const
{
    return QueryPattern::single<Nomenclature>(
        fillSql(QStringLiteral(" SELECT nc.*  FROM nomenclature nc  LEFT JOIN menu m ON nc.id = m.nomenclature_id "
                               " WHERE m.id = %1 "),
                {m_id}));
}

QFuture<KktPaymentObject> MenuLogic::kktPaymentObject() const
{
    return QueryPattern::single<KktPaymentObject>(
        fillSql(QStringLiteral("SELECT kpo.* FROM `menu` m LEFT JOIN kkt_payment_object kpo ON "
                               "m.kkt_payment_object_id = kpo.id WHERE m.id = %1"),
                {m_id}));
}
