#pragma once

#include <QString>

class QJsonArray;

// The statement pieces the menu, reward menu and tap menu views share.
namespace MenuViewSql {

// CTE menu_modification_check: per live active menu item, whether a recipe-change group reaches it and offers a change.
QString modificationCheck();
// CTEs discounts_agg and discounts_agg_without_group: per live active menu
// item, the N-plus-one quantities that apply to it (a JSON array) and whether
// a discount applies to it or rewards it. Before SQLite 3.44 the array's order
// is left to the reader (see sortedQuantities).
QString discountAggregates(bool orderedAggregates);
// The forty columns of a menu item the menu and reward menu views list.
QString menuColumns();
// FROM menu m with the joins of those columns; the order uuid is '%1'. The
// order's lines and the kegs on taps are each counted in a sub-select of
// their own, so every other join meets one row of each per item.
QString menuJoins();
// The quantities and the two discount flags of the two discount CTEs.
QString discountColumns();

// The quantities in ascending order, as the ordered aggregate gives them.
QJsonArray sortedQuantities(QJsonArray quantities);

} // namespace MenuViewSql
