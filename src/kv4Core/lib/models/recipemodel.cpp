#include "recipemodel.h"

#include "logic/querypattern.h"

namespace {

enum RecipeRole {
    RecipeIdRole = 257,
    RecipeUuidRole,
    RecipeNomenclatureIdRole,
    RecipeIsDefaultRole,
    RecipeNameRole,
    RecipePriceRole,
    RecipeQuantityRole,
    RecipeActiveFromRole,
    RecipeActiveToRole,
    RecipeCreatedAtRole,
    RecipeUpdatedAtRole,
    RecipeDeletedAtRole,
    RecipeQuantityInRole,
    RecipeMinQuantityInRole,
    RecipeStepQuantityInRole,
    RecipeProcessDescriptionRole
};

} // namespace

RecipeModel::RecipeModel(QObject *parent) : EntityListModel(parent) {}

RecipeModel::~RecipeModel() = default;

QHash<int, QByteArray> RecipeModel::roleNames() const
{
    return {{RecipeIdRole, "idRole"},
            {RecipeUuidRole, "uuidRole"},
            {RecipeNomenclatureIdRole, "nomenclatureIdRole"},
            {RecipeIsDefaultRole, "isDefaultRole"},
            {RecipeNameRole, "nameRole"},
            {RecipePriceRole, "priceRole"},
            {RecipeQuantityRole, "quantityRole"},
            {RecipeActiveFromRole, "activeFromRole"},
            {RecipeActiveToRole, "activeToRole"},
            {RecipeCreatedAtRole, "createdAtRole"},
            {RecipeUpdatedAtRole, "updatedAtRole"},
            {RecipeDeletedAtRole, "deletedAtRole"},
            {RecipeQuantityInRole, "quantityInRole"},
            {RecipeMinQuantityInRole, "minQuantityInRole"},
            {RecipeStepQuantityInRole, "stepQuantityInRole"},
            {RecipeProcessDescriptionRole, "processDescriptionRole"}};
}

QVariant RecipeModel::roleValue(const Recipe &recipe, int role) const
{
    switch (role) {
    case RecipeIdRole: return recipe.id;
    case RecipeUuidRole: return recipe.uuid;
    case RecipeNomenclatureIdRole: return recipe.nomenclature_id;
    case RecipeIsDefaultRole: return recipe.is_default;
    case RecipeNameRole: return recipe.name;
    case RecipePriceRole: return recipe.price;
    case RecipeQuantityRole: return recipe.quantity;
    case RecipeActiveFromRole: return recipe.active_from;
    case RecipeActiveToRole: return recipe.active_to;
    case RecipeCreatedAtRole: return qlonglong(recipe.created_at);
    case RecipeUpdatedAtRole: return qlonglong(recipe.updated_at);
    case RecipeDeletedAtRole: return qlonglong(recipe.deleted_at);
    // "quantityInRole" serves the minimum quantity, as the readers of this
    // role have always received it; the row's quantity_in has no role.
    case RecipeQuantityInRole:
    case RecipeMinQuantityInRole: return recipe.min_quantity_in;
    case RecipeStepQuantityInRole: return recipe.step_quantity_in;
    case RecipeProcessDescriptionRole: return recipe.process_description;
    default: return {};
    }
}

Recipe RecipeModel::recipeById(int id) const
{
    return firstRow([id](const Recipe &recipe) { return recipe.id == id; });
}

Recipe RecipeModel::recipeByUuid(const QString &uuid) const
{
    return firstRow([&uuid](const Recipe &recipe) { return recipe.uuid == uuid; });
}

int RecipeModel::rowOfId(int id) const
{
    return firstRowIndex([id](const Recipe &recipe) { return recipe.id == id; });
}

VoidFuture RecipeModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<Recipe>(QStringLiteral("SELECT * FROM recipe ORDER BY id ASC;"), {}); },
                      "RecipeModel::update::<lambda_2>::operator ()");
}

VoidFuture RecipeModel::removeOldEntity(int)
{
    return purge(QStringLiteral("DELETE FROM recipe WHERE deleted_at IS NOT NULL"),
                 "RecipeModel::removeOldEntity::<lambda_2>::operator ()");
}
