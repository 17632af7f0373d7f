#pragma once

#include <QJsonArray>
#include <QString>

// One promotion group of the reward menu view: its title and the JSON objects
// of its reward items, with the discount data of its first item.
struct RewardsRow
{
    QString name;
    QJsonArray items;
    int rewardDiscountId = 0;
    QString groupUuidBuy;
    double nPlusOneQuantity = 0;
    bool isToAll = false;
};
