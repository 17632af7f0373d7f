#pragma once

#include "logic/menuitemcolumns.h"

#include <QJsonObject>

// One reward of the reward menu view: a menu item paired with one N-plus-one
// discount that can give it as its reward.
struct RewardItemRow : MenuItemColumns
{
    int rewards_discount_id = 0;
    QString group_name_buy;
    QString group_name_reward;
    QString discount_name;
    bool have_discount = false;
    bool have_rewards = false;
    double n_plus_one_quantity = 0;
    int percent = 0;
    int sum = 0;
    QString group_uuid_buy;
    bool is_to_all = false;

    void fromSqlQuery(const QSqlQuery &query, const ResultColumns &columns);
    QJsonObject toJson() const;
};
