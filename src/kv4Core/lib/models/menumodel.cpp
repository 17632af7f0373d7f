#include "menumodel.h"

#include "logic/querypattern.h"
#include "repos/entityrepo.h"
#include "shared/appexception.h"


namespace {

enum MenuRole {
    MenuIdRole = 257,
    MenuUuidRole,
    MenuLegalEntityUuidRole,
    MenuCategoryIdRole,
    MenuTableNameRole,
    MenuVatRole,
    MenuTaxationRole,
    MenuPriceRole,
    MenuIsBulkRole,
    MenuIsActiveRole,
    MenuUnservedRole,
    MenuDepartmentIdRole,
    MenuSortPositionRole,
    MenuImageRole,
    MenuIconRole,
    MenuIconColorRole,
    MenuCreatedAtRole,
    MenuUpdatedAtRole,
    MenuDeletedAtRole,
    MenuMeasurementRole,
    MenuDescriptionRole,
    MenuCompoundRole,
    MenuAllergensRole,
    MenuCarbohydrateRole,
    MenuFatRole,
    MenuProteinRole,
    MenuKilocaloriesRole,
    MenuKktPaymentObjectIdRole,
    MenuNomenclatureIdRole,
    MenuIsFavoriteRole,
    MenuFavoriteByRole,
    MenuFavoriteAtRole
};

const char *const MenuLoadSql =
    "SELECT * FROM menu WHERE is_active = 1 AND deleted_at IS NULL ORDER BY COALESCE(sort_position, 2147483647), id";
const char *const MenuPurgeSql = " DELETE FROM menu WHERE deleted_at IS NOT NULL AND (id NOT IN (SELECT menu_id FROM "
                             "receipt_item WHERE menu_id IS NOT NULL))";

} // namespace

MenuModel::MenuModel(QObject *parent) : EntityListModel(parent) {}

MenuModel::~MenuModel() = default;

QVariant MenuModel::roleValue(const Menu &menu, int role) const
{
    switch (role) {
    case MenuIdRole: return menu.id;
    case MenuUuidRole: return menu.uuidValue();
    case MenuLegalEntityUuidRole: return menu.legal_entity_uuid;
    case MenuCategoryIdRole: return menu.category_id;
    case MenuTableNameRole: return menu.tableName();
    case MenuVatRole: return menu.vat;
    case MenuTaxationRole: return menu.taxation;
    case MenuPriceRole: return menu.price;
    case MenuIsBulkRole: return menu.is_bulk;
    case MenuIsActiveRole: return menu.is_active;
    case MenuDepartmentIdRole: return menu.department_id;
    case MenuSortPositionRole: return menu.sort_position;
    case MenuImageRole: return menu.image;
    case MenuIconRole: return menu.icon;
    case MenuIconColorRole: return menu.icon_color;
    case MenuCreatedAtRole: return qlonglong(menu.created_at);
    case MenuUpdatedAtRole: return qlonglong(menu.updated_at);
    case MenuDeletedAtRole: return qlonglong(menu.deleted_at);
    case MenuMeasurementRole: return menu.measurement;
    case MenuDescriptionRole: return menu.description;
    case MenuCompoundRole: return menu.compound;
    case MenuAllergensRole: return menu.allergens;
    case MenuCarbohydrateRole: return menu.carbohydrate;
    case MenuFatRole: return menu.fat;
    case MenuProteinRole: return menu.protein;
    case MenuKilocaloriesRole: return menu.kilocalories;
    case MenuKktPaymentObjectIdRole: return menu.kkt_payment_object_id;
    case MenuNomenclatureIdRole: return menu.nomenclature_id;
    case MenuIsFavoriteRole: return menu.is_favorite;
    case MenuFavoriteByRole: return menu.favorite_by;
    case MenuFavoriteAtRole: return qlonglong(menu.favorite_at);
    default: return {};
    }
}

void MenuModel::indexRows(const QList<Menu> &rows)
{
    m_idIndex = rowIndex(rows, [](const Menu &menu) { return menu.id; });
}

Menu MenuModel::menuById(int id) const
{
    return indexedRow(m_idIndex, id);
}

Menu MenuModel::menuAt(int row) const
{
    return rowAt(row);
}

VoidFuture MenuModel::insert(const Menu &menu)
{
    return storeThen([menu] { return EntityRepo::insert(menu); },
                     [menu](QList<Menu> &rows) { place(rows, menu); },
                     "MenuModel::insert::<lambda_2>::operator ()");
}

void MenuModel::place(QList<Menu> &rows, const Menu &menu)
{
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows.at(row).id != menu.id)
            continue;
        if (menu.deleted_at != 0)
            rows.removeAt(row);
        else
            rows[row] = menu;
        return;
    }
    if (menu.deleted_at == 0)
        rows.append(menu);
}

VoidFuture MenuModel::update(QString)
{
    return reloadFrom([expected = rowCount()] {
                          return QueryPattern::listByShape<Menu>(QString::fromLatin1(MenuLoadSql), {}, expected);
                      },
                      "MenuModel::update::<lambda_2>::operator ()");
}

VoidFuture MenuModel::removeOldEntity(int)
{
    return purge(QString::fromLatin1(MenuPurgeSql), "MenuModel::removeOldEntity::<lambda_2>::operator ()");
}
