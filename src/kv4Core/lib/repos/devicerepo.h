#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Reads and writes the point's device tables: "kkt", "printer", "acquiring",
// "scanner", "scale" and "order_screen_app". A row is a map of column to
// value. Only those six tables are reached, and only columns the table has:
// another table or an unknown column fails the future (TextException) before
// any SQL runs. Every value is bound. The tables keep one row per uuid, so
// writing a stored uuid replaces the row.
class DeviceRepo
{
public:
    DeviceRepo() = delete;

    static const QStringList &tables();

    // The rows that are not deleted, in name order; with a terminal user id
    // above 0, only that terminal's.
    static QFuture<QList<QVariantMap>> rows(const QString &table, int terminalUserId = 0);
    // The stored row (deleted or not), or an empty map.
    static QFuture<QVariantMap> row(const QString &table, const QString &uuid);
    // Stores the rows in one transaction: all or none. Each must name its uuid.
    static QFuture<void> write(const QString &table, const QList<QVariantMap> &rows);
    // Marks the row deleted (deleted_at and updated_at set to now).
    static QFuture<void> remove(const QString &table, const QString &uuid);
};
