#pragma once

#include <QString>
#include <QStringList>

// INSERT statements for the catalogue rows the menu views read: menu items,
// receipt items, kegs, N-plus-one discounts and menu-group rules. Numbers
// name rows: menu item 3 has uuid 'm-3', discount 5 has uuid 'd-5'.
namespace MenuSeed {

// A live active menu item at display position `sort`; `extra` ("column =
// value, ...") is set on it afterwards.
QString menu(int id, int sort, const QString &extra = QString());
// One receipt item of quantity 1; `extra` gives deleted_at and return_uuid.
QString item(const QString &uuid, int menuId, const QString &receipt,
             const QString &extra = QStringLiteral("NULL, NULL"));
QString keg(const QString &uuid, int menuId, const QString &tap, const QString &quantity, const QString &used);
// A live N-plus-one discount of buying group `group` (SQL: 'g-1' or NULL).
QString discount(int id, const QString &group, const QString &quantity, const QString &extra = QString());
// A live including rule of menu item `menuId` owned by `owner` of type `type`.
QString rule(const QString &uuid, int menuId, const QString &owner, const QString &type);
// The statements with those joined by "; " split apart, each to run on its own.
QStringList split(const QStringList &statements);

} // namespace MenuSeed
