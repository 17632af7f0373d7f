#include "discountstepmodel.h"

#include "logic/querypattern.h"

namespace {

enum DiscountStepRole { DiscountStepIdRole = 257, DiscountStepDiscountIdRole, DiscountStepStepRole, DiscountStepPercentRole, DiscountStepUpAmountRole, DiscountStepCreatedAtRole, DiscountStepUpdatedAtRole };

} // namespace

DiscountStepModel::DiscountStepModel(QObject *parent) : EntityListModel(parent) {}

DiscountStepModel::~DiscountStepModel() = default;

QHash<int, QByteArray> DiscountStepModel::roleNames() const
{
    return {{DiscountStepIdRole, "idRole"},         {DiscountStepDiscountIdRole, "discountIdRole"}, {DiscountStepStepRole, "stepRole"},
            {DiscountStepPercentRole, "percentRole"}, {DiscountStepUpAmountRole, "upAmountRole"},   {DiscountStepCreatedAtRole, "createdAtRole"},
            {DiscountStepUpdatedAtRole, "updatedAtRole"}};
}

QVariant DiscountStepModel::roleValue(const DiscountStep &step, int role) const
{
    switch (role) {
    case DiscountStepIdRole: return step.id;
    case DiscountStepDiscountIdRole: return step.discount_id;
    case DiscountStepStepRole: return step.step;
    case DiscountStepPercentRole: return step.percent;
    case DiscountStepUpAmountRole: return step.up_amount;
    case DiscountStepCreatedAtRole: return qlonglong(step.created_at);
    case DiscountStepUpdatedAtRole: return qlonglong(step.updated_at);
    default: return {};
    }
}

DiscountStep DiscountStepModel::stepById(int id) const
{
    return firstRow([id](const DiscountStep &step) { return step.id == id; });
}

QList<DiscountStep> DiscountStepModel::stepsOfDiscount(int discountId) const
{
    return rowsWhere([discountId](const DiscountStep &step) { return step.discount_id == discountId; });
}

DiscountStep DiscountStepModel::stepAt(int row) const
{
    return rowAt(row);
}

int DiscountStepModel::rowOfId(int id) const
{
    return firstRowIndex([id](const DiscountStep &step) { return step.id == id; });
}

VoidFuture DiscountStepModel::update(QString)
{
    return reloadFrom(
        [] { return QueryPattern::list<DiscountStep>(QStringLiteral("SELECT * FROM discount_step ORDER BY id ASC;"), {}); },
        "DiscountStepModel::update::<lambda_2>::operator ()");
}

VoidFuture DiscountStepModel::removeOldEntity(int)
{
    return purge(QStringLiteral("DELETE FROM discount_step WHERE deleted_at IS NOT NULL"),
                 "DiscountStepModel::removeOldEntity::<lambda_2>::operator ()");
}
