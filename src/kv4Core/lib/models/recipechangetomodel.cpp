#include "recipechangetomodel.h"

#include "logic/querypattern.h"

namespace {

enum RecipeChangeToRole {
    RecipeChangeToIdRole = 257,
    RecipeChangeToPriceRole,
    RecipeChangeToRecipeChangeUuidRole,
    RecipeChangeToNomenclatureIdRole,
    RecipeChangeToNomenclatureRecipeIdRole,
    RecipeChangeToCreatedAtRole,
    RecipeChangeToUpdatedAtRole
};

} // namespace

RecipeChangeToModel::RecipeChangeToModel(QObject *parent) : EntityListModel(parent) {}

RecipeChangeToModel::~RecipeChangeToModel() = default;

QHash<int, QByteArray> RecipeChangeToModel::roleNames() const
{
    return {{RecipeChangeToIdRole, "idRole"},
            {RecipeChangeToPriceRole, "priceRole"},
            {RecipeChangeToRecipeChangeUuidRole, "recipeChangeUuidRole"},
            {RecipeChangeToNomenclatureIdRole, "nomenclatureIdRole"},
            {RecipeChangeToNomenclatureRecipeIdRole, "nomenclatureRecipeIdRole"},
            {RecipeChangeToCreatedAtRole, "createdAtRole"},
            {RecipeChangeToUpdatedAtRole, "updatedAtRole"}};
}

QVariant RecipeChangeToModel::roleValue(const RecipeChangeTo &option, int role) const
{
    // An option names its recipe change by id, not by uuid: "recipeChangeUuidRole" gives no value.
    switch (role) {
    case RecipeChangeToIdRole: return option.id;
    case RecipeChangeToPriceRole: return option.price;
    case RecipeChangeToNomenclatureIdRole: return option.nomenclature_id;
    case RecipeChangeToNomenclatureRecipeIdRole: return option.nomenclature_recipe_id;
    case RecipeChangeToCreatedAtRole: return qlonglong(option.created_at);
    case RecipeChangeToUpdatedAtRole: return qlonglong(option.updated_at);
    default: return {};
    }
}

void RecipeChangeToModel::indexRows(const QList<RecipeChangeTo> &rows)
{
    m_idIndex = rowIndex(rows, [](const RecipeChangeTo &option) { return option.id; });
}

RecipeChangeTo RecipeChangeToModel::recipeChangeToById(int id) const
{
    return indexedRow(m_idIndex, id);
}

RecipeChangeTo RecipeChangeToModel::recipeChangeToAt(int row) const
{
    return rowAt(row);
}

int RecipeChangeToModel::rowOfId(int id) const
{
    return firstRowIndex([id](const RecipeChangeTo &option) { return option.id == id; });
}

VoidFuture RecipeChangeToModel::update(QString)
{
    return reloadFrom(
        [] { return QueryPattern::list<RecipeChangeTo>(QStringLiteral("SELECT * FROM recipe_change_to ORDER BY id ASC;"), {}); },
        "RecipeChangeToModel::update::<lambda_2>::operator ()");
}

VoidFuture RecipeChangeToModel::removeOldEntity(int)
{
    return purge(QStringLiteral("DELETE FROM recipe_change_to WHERE deleted_at IS NOT NULL"),
                 "RecipeChangeToModel::removeOldEntity::<lambda_2>::operator ()");
}
