#pragma once

#include "logic/rewardsrow.h"

#include <QFuture>
#include <QList>

struct RewardItemRow;

// The menu items that N-plus-one promotions can give as their reward, for one
// order, in promotion groups titled "<discount>: купи <N> шт из '<group>'".
class RewardMenuViewLogic
{
public:
    RewardMenuViewLogic() = default;

    // Groups in the order of their first item, items in display order within
    // a group; a failing statement leaves its DBException in the future.
    QFuture<QList<RewardsRow>> rewardMenuView(const QString &orderUuid) const;

    // The statement, its order uuid left as the marker '%1'.
    static QString statement();
    // A new group whose first item is `item`.
    static RewardsRow groupOf(const RewardItemRow &item);
};
