/*
 * Fills receipt lines from database rows through a fixed table that pairs each column name with
 * the function writing its member. A caller gets the column positions once for a statement, then
 * passes them back with each row; entry n of that list belongs to entry n of the table, so both
 * depend on its order. The size 46 is 43 properties plus the uuid and two times. A size larger
 * than the number of entries would leave null names and function pointers at the end, so the two
 * have to change together.
 */
#include "receiptitemrows.h"

#include "entities/rowfields.h"
#include "shared/asyncsqlquery/sqlitestatement.h"

#include <array>

namespace {

// The uuid and the times are no properties of a line: the generic walk
// writes them last, the uuid as the column's text (NULL as a null text), a
// time as the value's number (0 for NULL or a text that is not one).
void readUuid(ReceiptItem &item, const QVariant &value)
{
    // There is no NULL check as in RowFields::assign, so a NULL here clears the uuid a reused item
    // held before.
    item.uuid = value.toString();
}

// The two times are declared in SyncEntityV2, so readMember would make a reader that takes a
// SyncEntityV2, and its pointer does not fit Field<ReceiptItem>. This template takes the line
// itself and reaches the base member through the pointer.
template <qint64 SyncEntityV2::*Stamp>
void readStamp(ReceiptItem &item, const QVariant &value)
{
    // The text "1500" is written as 1500 and "abc" as 0, so an old time in the item is replaced
    // either way.
    item.*Stamp = value.toLongLong();
}

// Every property of the line, in declaration order, then the base fields.
const std::array<RowFields::Field<ReceiptItem>, 46> Fields{{
    {"id", &RowFields::readMember<&ReceiptItem::id>},
    {"receipt_uuid", &RowFields::readMember<&ReceiptItem::receipt_uuid>},
    {"menu_id", &RowFields::readMember<&ReceiptItem::menu_id>},
    {"nomenclature_uuid", &RowFields::readMember<&ReceiptItem::nomenclature_uuid>},
    {"menu_price", &RowFields::readMember<&ReceiptItem::menu_price>},
    {"price", &RowFields::readMember<&ReceiptItem::price>},
    {"min_price", &RowFields::readMember<&ReceiptItem::min_price>},
    {"discount_id", &RowFields::readMember<&ReceiptItem::discount_id>},
    {"discount_uuid", &RowFields::readMember<&ReceiptItem::discount_uuid>},
    {"discount_amount", &RowFields::readMember<&ReceiptItem::discount_amount>},
    {"discount_receipt", &RowFields::readMember<&ReceiptItem::discount_receipt>},
    {"quantity", &RowFields::readMember<&ReceiptItem::quantity>},
    {"expense_bonus", &RowFields::readMember<&ReceiptItem::expense_bonus>},
    {"total", &RowFields::readMember<&ReceiptItem::total>},
    {"replenishment_bonus", &RowFields::readMember<&ReceiptItem::replenishment_bonus>},
    {"created_by", &RowFields::readMember<&ReceiptItem::created_by>},
    {"discount_base_sum", &RowFields::readMember<&ReceiptItem::discount_base_sum>},
    {"discount_base_percent", &RowFields::readMember<&ReceiptItem::discount_base_percent>},
    {"in_work", &RowFields::readMember<&ReceiptItem::in_work>},
    {"is_recipe_change", &RowFields::readMember<&ReceiptItem::is_recipe_change>},
    {"recipe_id", &RowFields::readMember<&ReceiptItem::recipe_id>},
    {"recipe_price", &RowFields::readMember<&ReceiptItem::recipe_price>},
    {"discount_parent_receipt_item_uuid", &RowFields::readMember<&ReceiptItem::discount_parent_receipt_item_uuid>},
    {"status", &RowFields::readMember<&ReceiptItem::status>},
    {"return_uuid", &RowFields::readMember<&ReceiptItem::return_uuid>},
    {"markcode", &RowFields::readMember<&ReceiptItem::markcode>},
    {"rr_status", &RowFields::readMember<&ReceiptItem::rr_status>},
    {"rr_description", &RowFields::readMember<&ReceiptItem::rr_description>},
    {"lmchz_status", &RowFields::readMember<&ReceiptItem::lmchz_status>},
    {"lmchz_description", &RowFields::readMember<&ReceiptItem::lmchz_description>},
    {"oism_status", &RowFields::readMember<&ReceiptItem::oism_status>},
    {"oism_description", &RowFields::readMember<&ReceiptItem::oism_description>},
    {"egais_status", &RowFields::readMember<&ReceiptItem::egais_status>},
    {"egais_description", &RowFields::readMember<&ReceiptItem::egais_description>},
    {"tspiot_status", &RowFields::readMember<&ReceiptItem::tspiot_status>},
    {"tspiot_description", &RowFields::readMember<&ReceiptItem::tspiot_description>},
    {"comment", &RowFields::readMember<&ReceiptItem::comment>},
    {"warehouse_writeoff_reason_uuid", &RowFields::readMember<&ReceiptItem::warehouse_writeoff_reason_uuid>},
    {"is_writeoff", &RowFields::readMember<&ReceiptItem::is_writeoff>},
    {"deleted_at", &RowFields::readMember<&ReceiptItem::deleted_at>},
    {"max_discount_percent", &RowFields::readMember<&ReceiptItem::max_discount_percent>},
    {"reward_calc_type", &RowFields::readMember<&ReceiptItem::reward_calc_type>},
    {"reward_value", &RowFields::readMember<&ReceiptItem::reward_value>},
    {"uuid", &readUuid},
    {"created_at", &readStamp<&ReceiptItem::created_at>},
    {"updated_at", &readStamp<&ReceiptItem::updated_at>},
}};

} // namespace

namespace ReceiptItemRows {

QList<int> columns(const QSqlRecord &record)
{
    // ReceiptItem is named because it cannot be deduced from the table. For a record holding just
    // uuid and id, in that order, the list has 46 entries: 1 at index 0 for id, 0 at index 43 for
    // uuid, and -1 elsewhere.
    return RowFields::columnsOf<ReceiptItem>(Fields, record);
}

void read(ReceiptItem &item, const SqliteStatement &row, const QList<int> &columns)
{
    // The list must come from a record of the same statement, or values land in the wrong members.
    // The item is not reset first: a column the row lacks, or a NULL in one of the 43 properties,
    // leaves what the item held, so reusing one item for several rows can carry values over.
    RowFields::readRow(item, Fields, row, columns);
}

} // namespace ReceiptItemRows
