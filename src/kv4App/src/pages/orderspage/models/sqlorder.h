#pragma once

#include <QString>

class QSqlQuery;

// One card of the order board: an open order with its place, waiter, status
// and the counts of its items in work.
struct SqlOrder
{
    QString uuid;
    int number = 0;
    qint64 createdAt = 0;
    QString tableName;
    QString hallName;
    QString userFirstName;
    QString userLastName;
    QString statusName;
    int itemCount = 0;
    int itemCountReady = 0;
    int itemCountPreparing = 0;

    // The current row of the board's query (its columns in their order); NULL
    // columns give empty texts and 0.
    static SqlOrder fromSqlQuery(const QSqlQuery &query);

    bool operator==(const SqlOrder &) const = default;
};
