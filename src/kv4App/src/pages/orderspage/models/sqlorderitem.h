#pragma once

#include <QString>

class QSqlQuery;

// One line of an order card: a receipt item, or a group of like items.
struct SqlOrderItem
{
    QString uuid;
    double quantity = 0;
    double groupQuantity = 0;
    qint64 createdAt = 0;
    QString name;
    QString color;
    QString status;
    QString measurement;
    QString recipeName;
    QString comment;

    // The current row of the item query; NULL columns give empty texts and 0.
    static SqlOrderItem fromSqlQuery(const QSqlQuery &query);

    bool operator==(const SqlOrderItem &) const = default;
};
