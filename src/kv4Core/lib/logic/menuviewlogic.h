#pragma once

#include "logic/menurow.h"

#include <QFuture>
#include <QList>

// The whole live menu for one order in one statement: every live active item
// with how often the order holds it, its recipes and modifiers, the stock of
// its kegs on taps and its N-plus-one promotions, in display order.
class MenuViewLogic
{
public:
    MenuViewLogic() = default;

    // Rows are mapped on the thread that ran the statement; a failing
    // statement leaves its DBException in the future.
    QFuture<QList<MenuRow>> menuView(const QString &orderUuid) const;

    // The statement, its order uuid left as the marker '%1'.
    static QString statement(bool orderedAggregates);
};
