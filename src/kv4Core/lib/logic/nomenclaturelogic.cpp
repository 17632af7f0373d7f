#include "nomenclaturelogic.h"

#include "entities/nomenclature.h"
#include "logic/querypattern.h"

QFuture<Nomenclature> NomenclatureLogic::nomenclature() const
{
    return QueryPattern::single<Nomenclature>(
        fillSql(QStringLiteral(" SELECT n.*  FROM nomenclature n  WHERE n.id = %1 "), {m_id}));
}

QFuture<int> NomenclatureLogic::recipeCount() const
{
    return QueryPattern::intColumn(
        fillSql(QStringLiteral(" SELECT COUNT(*) AS count  FROM recipe r  WHERE r.nomenclature_id = %1 "), {m_id}),
        QStringLiteral("count"));
}
