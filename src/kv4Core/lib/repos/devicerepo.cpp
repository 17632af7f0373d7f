#include "devicerepo.h"

#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "repos/entityrepo.h"
#include "shared/textexception.h"

#include <QDateTime>
#include <QSqlRecord>

namespace {

void checkTable(const QString &table)
{
    if (!DeviceRepo::tables().contains(table))
        throw TextException(QStringLiteral("Неизвестная таблица устройств"), table);
}

// The table's own columns, asked of the database on the calling thread.
QStringList columnsOf(const QString &table)
{
    QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("PRAGMA table_info(%1)").arg(table), false);
    QStringList columns;
    while (query.next())
        columns << query.value(1).toString();
    return columns;
}

QVariantMap mapOf(const QSqlQuery &query)
{
    QVariantMap row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), query.value(i));
    return row;
}

template <typename Work>
auto checked(const QString &table, Work work)
{
    return AsyncSQLQuery::run([table, work = std::move(work)]() mutable {
        checkTable(table);
        return work();
    });
}

} // namespace

const QStringList &DeviceRepo::tables()
{
    static const QStringList names{QStringLiteral("kkt"),     QStringLiteral("printer"),
                                   QStringLiteral("acquiring"), QStringLiteral("scanner"),
                                   QStringLiteral("scale"),   QStringLiteral("order_screen_app")};
    return names;
}

QFuture<QList<QVariantMap>> DeviceRepo::rows(const QString &table, int terminalUserId)
{
    return checked(table, [table, terminalUserId] {
        QString sql = QStringLiteral("SELECT * FROM %1 WHERE deleted_at IS NULL").arg(table);
        QVariantList binds;
        if (terminalUserId > 0) {
            sql += QStringLiteral(" AND terminal_user_id = ?");
            binds << terminalUserId;
        }
        sql += QStringLiteral(" ORDER BY name, uuid");
        QSqlQuery query = AsyncSQLQuery::execSync(sql, false, binds);
        QList<QVariantMap> found;
        while (query.next())
            found << mapOf(query);
        return found;
    });
}

QFuture<QVariantMap> DeviceRepo::row(const QString &table, const QString &uuid)
{
    return checked(table, [table, uuid] {
        QSqlQuery query =
            AsyncSQLQuery::execSync(QStringLiteral("SELECT * FROM %1 WHERE uuid = ? LIMIT 1").arg(table), false, {uuid});
        return query.next() ? mapOf(query) : QVariantMap();
    });
}

QFuture<void> DeviceRepo::write(const QString &table, const QList<QVariantMap> &rows)
{
    return checked(table, [table, rows] {
        if (rows.isEmpty())
            return;
        const QStringList known = columnsOf(table);
        for (const QVariantMap &row : rows) {
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                if (!known.contains(it.key()))
                    throw TextException(QStringLiteral("Неизвестное поле устройства"), table + QLatin1Char('.') + it.key());
            }
            if (row.value(QStringLiteral("uuid")).toString().isEmpty())
                throw TextException(QStringLiteral("Устройство без uuid"), table);
        }
        // One column list for all rows (a column a row leaves out is stored
        // as NULL, as the replaced row would have it): one atomic write.
        QStringList columns;
        for (const QVariantMap &row : rows) {
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                if (!columns.contains(it.key()))
                    columns << it.key();
            }
        }
        QList<QVariantList> values;
        for (const QVariantMap &row : rows) {
            QVariantList rowValues;
            for (const QString &column : std::as_const(columns))
                rowValues << row.value(column);
            values << rowValues;
        }
        EntityRepo::writeSync(table, columns, values);
    });
}

QFuture<void> DeviceRepo::remove(const QString &table, const QString &uuid)
{
    return checked(table, [table, uuid] {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        AsyncSQLQuery::execSync(QStringLiteral("UPDATE %1 SET deleted_at = ?, updated_at = ? WHERE uuid = ?").arg(table),
                                false, {now, now, uuid});
    });
}
