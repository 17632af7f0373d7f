#include "financecategorymodel.h"

#include "logic/querypattern.h"

namespace {

enum FinanceCategoryRole {
    FinanceCategoryIdRole = 257,
    FinanceCategoryParentIdRole,
    FinanceCategoryNameRole,
    FinanceCategoryIsActiveRole,
    FinanceCategoryAllowReplenishmentRole,
    FinanceCategoryAllowExpenseRole,
    FinanceCategoryAllowTransferRole,
    FinanceCategoryCreatedAtRole,
    FinanceCategoryUpdatedAtRole,
    FinanceCategoryDeletedAtRole
};

const char *const FinanceCategorySelectSql =
    "SELECT * FROM finance_category WHERE deleted_at IS NULL and allow_in_terminal = 1";
const char *const FinanceCategoryPurgeSql =
    " DELETE FROM finance_category WHERE deleted_at IS NOT NULL AND id NOT IN ( SELECT finance_category_id FROM "
    "shift_transaction WHERE finance_category_id IS NOT NULL);";

} // namespace

FinanceCategoryModel::FinanceCategoryModel(QObject *parent) : EntityListModel(parent) {}

FinanceCategoryModel::~FinanceCategoryModel() = default;

QHash<int, QByteArray> FinanceCategoryModel::roleNames() const
{
    return {{FinanceCategoryIdRole, "idRole"},
            {FinanceCategoryParentIdRole, "parentIdRole"},
            {FinanceCategoryNameRole, "nameRole"},
            {FinanceCategoryIsActiveRole, "isActiveRole"},
            {FinanceCategoryAllowReplenishmentRole, "allowReplenishmentRole"},
            {FinanceCategoryAllowExpenseRole, "allowExpenseRole"},
            {FinanceCategoryAllowTransferRole, "allowTransferRole"},
            {FinanceCategoryCreatedAtRole, "createdAtRole"},
            {FinanceCategoryUpdatedAtRole, "updatedAtRole"},
            {FinanceCategoryDeletedAtRole, "deletedAtRole"}};
}

QVariant FinanceCategoryModel::roleValue(const FinanceCategory &category, int role) const
{
    switch (role) {
    case FinanceCategoryIdRole: return category.id;
    case FinanceCategoryParentIdRole: return category.parent_id;
    case FinanceCategoryNameRole: return category.name;
    case FinanceCategoryIsActiveRole: return category.is_active;
    case FinanceCategoryAllowReplenishmentRole: return category.allow_replenishment;
    case FinanceCategoryAllowExpenseRole: return category.allow_expense;
    case FinanceCategoryAllowTransferRole: return category.allow_transfer;
    case FinanceCategoryCreatedAtRole: return category.created_at;
    case FinanceCategoryUpdatedAtRole: return category.updated_at;
    case FinanceCategoryDeletedAtRole: return category.deleted_at;
    default: return {};
    }
}

FinanceCategory FinanceCategoryModel::financeCategoryById(int id) const
{
    return firstRow([id](const FinanceCategory &category) { return category.id == id; });
}

VoidFuture FinanceCategoryModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<FinanceCategory>(QString::fromLatin1(FinanceCategorySelectSql), {}); },
                      "FinanceCategoryModel::update::<lambda_2>::operator ()");
}

VoidFuture FinanceCategoryModel::removeOldEntity(int)
{
    return purge(QString::fromLatin1(FinanceCategoryPurgeSql),
                 "FinanceCategoryModel::removeOldEntity::<lambda_2>::operator ()");
}
