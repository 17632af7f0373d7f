#pragma once

#include "logic/tapmenurow.h"

#include <QFuture>
#include <QList>

// The live taps with what they pour: one row per tap and live keg on it that
// still holds volume (one row without a keg for a tap with none), the menu
// item the keg is sold as and that item's N-plus-one promotions.
class TapMenuViewLogic
{
public:
    TapMenuViewLogic() = default;

    // Rows in the order the database yields them; a failing statement leaves
    // its DBException in the future.
    QFuture<QList<TapMenuRow>> tapMenuView() const;

    static QString statement(bool orderedAggregates);
};
