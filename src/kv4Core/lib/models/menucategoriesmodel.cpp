#include "menucategoriesmodel.h"

#include "logic/querypattern.h"

namespace {

enum MenuCategoryRole {
    MenuCategoryMenuIdRole = 257,
    MenuCategoryMenuUuidRole,
    MenuCategoryParentIdRole,
    MenuCategoryNameRole,
    MenuCategoryImageRole,
    MenuCategoryIconRole,
    MenuCategoryIconColorRole,
    MenuCategoryBackgroundColorRole,
    MenuCategorySortPositionRole,
    MenuCategoryCreatedAtRole,
    MenuCategoryUpdatedAtRole,
    MenuCategoryDeletedAtRole
};

const char *const MenuCategoryLoadSql =
    " SELECT mc.*, count(m.id)  FROM menu_category mc  LEFT JOIN menu m ON m.category_id = mc.id  WHERE "
    "mc.deleted_at IS NULL  GROUP BY mc.id  HAVING count(m.id) > 0 OR  EXISTS (     SELECT 1     FROM "
    "menu_category child     WHERE child.parent_id = mc.id     AND child.deleted_at IS NULL  )  ORDER BY "
    "COALESCE(mc.sort_position, 2147483647), mc.id ";

const char *const MenuCategoryPurgeSql = " DELETE FROM menu_category  WHERE deleted_at IS NOT NULL AND id NOT IN ( SELECT "
                             "category_id FROM menu WHERE category_id IS NOT NULL )";

} // namespace

MenuCategoriesModel::MenuCategoriesModel(QObject *parent) : EntityListModel(parent) {}

MenuCategoriesModel::~MenuCategoriesModel() = default;

QHash<int, QByteArray> MenuCategoriesModel::roleNames() const
{
    return {{MenuCategoryMenuIdRole, "menuId"},
            {MenuCategoryMenuUuidRole, "menuUuid"},
            {MenuCategoryParentIdRole, "parentId"},
            {MenuCategoryNameRole, "name"},
            {MenuCategoryImageRole, "image"},
            {MenuCategoryIconRole, "icon"},
            {MenuCategoryIconColorRole, "iconColor"},
            {MenuCategoryBackgroundColorRole, "backgroundColor"},
            {MenuCategorySortPositionRole, "sortPosition"},
            {MenuCategoryCreatedAtRole, "createdAt"},
            {MenuCategoryUpdatedAtRole, "updatedAt"},
            {MenuCategoryDeletedAtRole, "deletedAt"}};
}

QVariant MenuCategoriesModel::roleValue(const MenuCategories &category, int role) const
{
    switch (role) {
    case MenuCategoryMenuIdRole: return category.id;
    case MenuCategoryMenuUuidRole: return category.uuid;
    case MenuCategoryParentIdRole: return category.parent_id;
    case MenuCategoryNameRole: return category.name;
    case MenuCategoryImageRole: return category.image;
    case MenuCategoryIconRole: return category.icon;
    case MenuCategoryIconColorRole: return category.icon_color;
    case MenuCategoryBackgroundColorRole: return category.background_color;
    case MenuCategorySortPositionRole: return category.sort_position;
    case MenuCategoryCreatedAtRole: return qlonglong(category.created_at);
    case MenuCategoryUpdatedAtRole: return qlonglong(category.updated_at);
    case MenuCategoryDeletedAtRole: return qlonglong(category.deleted_at);
    default: return {};
    }
}

MenuCategories MenuCategoriesModel::categoryAt(int row) const
{
    return rowAt(row);
}

MenuCategories MenuCategoriesModel::categoryById(int id) const
{
    return firstRow([id](const MenuCategories &category) { return category.id == id; });
}

QList<MenuCategories> MenuCategoriesModel::childCategories(int parentId) const
{
    return rowsWhere([parentId](const MenuCategories &category) { return category.parent_id == parentId; });
}

QList<int> MenuCategoriesModel::descendantIds(int id) const
{
    return readRows([id](const QList<MenuCategories> &rows) {
        QList<int> found{id};
        for (const MenuCategories &category : rows) {
            if (found.contains(category.parent_id))
                found << category.id;
        }
        found.removeFirst();
        return found;
    });
}

int MenuCategoriesModel::parentIdOf(int id) const
{
    return categoryById(id).parent_id;
}

VoidFuture MenuCategoriesModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<MenuCategories>(QString::fromLatin1(MenuCategoryLoadSql), {}); },
                      "MenuCategoriesModel::update::<lambda_2>::operator ()");
}

VoidFuture MenuCategoriesModel::removeOldEntity(int)
{
    return purge(QString::fromLatin1(MenuCategoryPurgeSql), "MenuCategoriesModel::removeOldEntity::<lambda_2>::operator ()");
}
