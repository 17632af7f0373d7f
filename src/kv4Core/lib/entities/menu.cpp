#include "menu.h"

#include "entities/rowfields.h"

#include <array>

namespace {

// The times are written last by the generic walk, as the value's number (0
// for NULL or a text that is not one), over what the property gave.
template <qlonglong Menu::*Stamp>
void readStamp(Menu &menu, const QVariant &value)
{
    menu.*Stamp = value.toLongLong();
}

// The uuid is no property of the menu: the walk sets it as the column's text, NULL as a null text.
void readUuid(Menu &menu, const QVariant &value)
{
    menu.uuid = value.toString();
}

// Every property of the menu, in declaration order, then the uuid.
const std::array<RowFields::Field<Menu>, 42> MenuFields{{
    {"id", &RowFields::readMember<&Menu::id>},
    {"category_id", &RowFields::readMember<&Menu::category_id>},
    {"legal_entity_uuid", &RowFields::readMember<&Menu::legal_entity_uuid>},
    {"name", &RowFields::readMember<&Menu::name>},
    {"vat", &RowFields::readMember<&Menu::vat>},
    {"taxation", &RowFields::readMember<&Menu::taxation>},
    {"price", &RowFields::readMember<&Menu::price>},
    {"is_bulk", &RowFields::readMember<&Menu::is_bulk>},
    {"is_active", &RowFields::readMember<&Menu::is_active>},
    {"is_free_price", &RowFields::readMember<&Menu::is_free_price>},
    {"sort_position", &RowFields::readMember<&Menu::sort_position>},
    {"nomenclature_id", &RowFields::readMember<&Menu::nomenclature_id>},
    {"department_id", &RowFields::readMember<&Menu::department_id>},
    {"image", &RowFields::readMember<&Menu::image>},
    {"icon", &RowFields::readMember<&Menu::icon>},
    {"icon_color", &RowFields::readMember<&Menu::icon_color>},
    {"description", &RowFields::readMember<&Menu::description>},
    {"compound", &RowFields::readMember<&Menu::compound>},
    {"allergens", &RowFields::readMember<&Menu::allergens>},
    {"carbohydrate", &RowFields::readMember<&Menu::carbohydrate>},
    {"fat", &RowFields::readMember<&Menu::fat>},
    {"protein", &RowFields::readMember<&Menu::protein>},
    {"kilocalories", &RowFields::readMember<&Menu::kilocalories>},
    {"measurement", &RowFields::readMember<&Menu::measurement>},
    {"measurement_code", &RowFields::readMember<&Menu::measurement_code>},
    {"kkt_payment_object_id", &RowFields::readMember<&Menu::kkt_payment_object_id>},
    {"deleted_at", &RowFields::readMember<&Menu::deleted_at>},
    {"updated_at", &readStamp<&Menu::updated_at>},
    {"created_at", &readStamp<&Menu::created_at>},
    {"is_favorite", &RowFields::readMember<&Menu::is_favorite>},
    {"favorite_by", &RowFields::readMember<&Menu::favorite_by>},
    {"favorite_at", &RowFields::readMember<&Menu::favorite_at>},
    {"is_stopped", &RowFields::readMember<&Menu::is_stopped>},
    {"stopped_by", &RowFields::readMember<&Menu::stopped_by>},
    {"stopped_at", &RowFields::readMember<&Menu::stopped_at>},
    {"stopped_comment", &RowFields::readMember<&Menu::stopped_comment>},
    {"background_color", &RowFields::readMember<&Menu::background_color>},
    {"max_discount_percent", &RowFields::readMember<&Menu::max_discount_percent>},
    {"max_expense_bonus_percent", &RowFields::readMember<&Menu::max_expense_bonus_percent>},
    {"max_replenishment_bonus_percent", &RowFields::readMember<&Menu::max_replenishment_bonus_percent>},
    {"is_age_restricted", &RowFields::readMember<&Menu::is_age_restricted>},
    {"uuid", &readUuid},
}};

} // namespace

QString Menu::tableName() const { return QStringLiteral("menu"); }

void Menu::fromSqlQuery(QSqlQuery &query)
{
    fromSqlRow(query, rowColumns(query.record()));
}

QList<int> Menu::rowColumns(const QSqlRecord &record) const
{
    return RowFields::columnsOf<Menu>(MenuFields, record);
}

void Menu::fromSqlRow(const QSqlQuery &query, const QList<int> &columns)
{
    RowFields::readRow(*this, MenuFields, query, columns);
}
