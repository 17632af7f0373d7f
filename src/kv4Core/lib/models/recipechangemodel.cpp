#include "recipechangemodel.h"

#include "logic/querypattern.h"

namespace {

enum RecipeChangeRole { RecipeChangeIdRole = 257, RecipeChangeUuidRole, RecipeChangePriceRole, RecipeChangeNameRole, RecipeChangeCreatedAtRole, RecipeChangeUpdatedAtRole };

} // namespace

RecipeChangeModel::RecipeChangeModel(QObject *parent) : EntityListModel(parent) {}

RecipeChangeModel::~RecipeChangeModel() = default;

QHash<int, QByteArray> RecipeChangeModel::roleNames() const
{
    return {{RecipeChangeIdRole, "idRole"},     {RecipeChangeUuidRole, "uuidRole"},           {RecipeChangePriceRole, "priceRole"},
            {RecipeChangeNameRole, "nameRole"}, {RecipeChangeCreatedAtRole, "createdAtRole"}, {RecipeChangeUpdatedAtRole, "updatedAtRole"}};
}

QVariant RecipeChangeModel::roleValue(const RecipeChange &change, int role) const
{
    // A recipe change has no price of its own: "priceRole" gives no value.
    switch (role) {
    case RecipeChangeIdRole: return change.id;
    case RecipeChangeUuidRole: return change.uuid;
    case RecipeChangeNameRole: return change.name;
    case RecipeChangeCreatedAtRole: return qlonglong(change.created_at);
    case RecipeChangeUpdatedAtRole: return qlonglong(change.updated_at);
    default: return {};
    }
}

void RecipeChangeModel::indexRows(const QList<RecipeChange> &rows)
{
    m_uuidIndex = rowIndex(rows, [](const RecipeChange &change) { return change.uuid; });
    m_idIndex = rowIndex(rows, [](const RecipeChange &change) { return change.id; });
}

RecipeChange RecipeChangeModel::recipeChangeById(int id) const
{
    return indexedRow(m_idIndex, id);
}

RecipeChange RecipeChangeModel::recipeChangeByUuid(const QString &uuid) const
{
    return indexedRow(m_uuidIndex, uuid);
}

RecipeChange RecipeChangeModel::recipeChangeAt(int row) const
{
    return rowAt(row);
}

int RecipeChangeModel::rowOfId(int id) const
{
    return firstRowIndex([id](const RecipeChange &change) { return change.id == id; });
}

VoidFuture RecipeChangeModel::update(QString)
{
    return reloadFrom(
        [] { return QueryPattern::list<RecipeChange>(QStringLiteral("SELECT * FROM recipe_change ORDER BY id ASC;"), {}); },
        "RecipeChangeModel::update::<lambda_2>::operator ()");
}

VoidFuture RecipeChangeModel::removeOldEntity(int)
{
    return purge(QStringLiteral("DELETE FROM recipe_change WHERE deleted_at IS NOT NULL"),
                 "RecipeChangeModel::removeOldEntity::<lambda_2>::operator ()");
}
