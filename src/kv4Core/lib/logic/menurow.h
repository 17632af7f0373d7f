#pragma once

#include "logic/menuitemcolumns.h"

#include <QJsonArray>

// One item of the menu view: the menu item's columns and the N-plus-one
// promotions it takes part in.
struct MenuRow : MenuItemColumns
{
    bool have_discount = false;
    bool have_rewards = false;
    // The distinct quantities N of the discounts that apply to it, ascending.
    QJsonArray n_plus_one_quantities;

    void fromSqlQuery(const QSqlQuery &query, const ResultColumns &columns);
};
