#include "tablesupdater.h"

#include "repos/removalmarks.h"
#include "repos/syncrepo.h"
#include "services/syncdb/shared/synctables.h"
#include "shared/dbexception.h"
#include "shared/dbtuning/immediatetransaction.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>

void TablesUpdater::updateTable(const QString &table, const QJsonArray &rows) const
{
    if (rows.isEmpty())
        return;
    if (!SyncTables::has(table, SyncTables::InitDbServed)) {
        KV_LOG(LogWarning, "TablesUpdater::updateTable",
               "[SYNCDB] op=updateTable status=refused table=" << table);
        return;
    }
    try {
        writeRows(table, rows);
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "TablesUpdater::updateTable",
               "[SYNCDB] op=updateTable status=error msg=" << e.text() << " desc=" << e.description());
        throw;
    }
}

bool TablesUpdater::isVersioned(const QString &table)
{
    return SyncTables::has(table, SyncTables::NewerKept);
}

QStringList TablesUpdater::tableColumns(const QString &table)
{
    QSqlQuery query(ThreadConnectionRegistry::instance()->database());
    query.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    query.addBindValue(table);
    if (!query.exec())
        throw DBException(query.lastError());
    QStringList columns;
    while (query.next())
        columns << query.value(0).toString();
    return columns;
}

QString TablesUpdater::insertStatement(const QString &table, const QStringList &columns)
{
    QStringList quoted;
    QStringList marks;
    for (const QString &column : columns) {
        quoted << QLatin1Char('`') + column + QLatin1Char('`');
        marks << QStringLiteral("?");
    }
    QString sql = QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                      .arg(table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!isVersioned(table))
        return sql;
    // The stored row stays unless the incoming one is strictly newer: on equal
    // times the version this terminal holds stays, as an unconfirmed local
    // change does (writeRows), so that an echo of an earlier change of the
    // same second never undoes a later one and both paths decide alike.
    QStringList assignments;
    for (const QString &column : quoted) {
        if (column != QLatin1String("`updated_at`"))
            assignments << QStringLiteral("%1 = excluded.%1").arg(column);
    }
    assignments << QStringLiteral("`updated_at` = excluded.`updated_at`");
    return sql
           + QStringLiteral(" ON CONFLICT(uuid) DO UPDATE SET %1 WHERE excluded.updated_at > `%2`.updated_at")
                 .arg(assignments.join(QStringLiteral(", ")), table);
}

QVariant TablesUpdater::boundValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        const bool whole = std::trunc(number) == number && std::abs(number) < 9.2e18;
        return whole ? QVariant(qint64(number)) : QVariant(number);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QVariant(QMetaType::fromType<QString>());
    }
}

namespace {

// The newest time of the unsent or held journal rows of each record of `table`: of a
// row, the later of its own stamp and the "updated_at" its body carries (the
// record's own time, which a flow may have set ahead of the journal's clock).
QHash<QString, qint64> unsentChanges(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT entity_uuid, MAX(MAX(COALESCE(updated_at, 0), COALESCE(CASE WHEN json_valid(body) THEN "
        "CAST(json_extract(body, '$.updated_at') AS INTEGER) END, 0))) FROM sync WHERE is_sync IN (?, ?) AND name = ? "
        "GROUP BY entity_uuid"));
    query.addBindValue(int(SyncRepo::Unsent));
    query.addBindValue(int(SyncRepo::Held));
    query.addBindValue(table);
    if (!query.exec())
        throw DBException(query.lastError());
    QHash<QString, qint64> changes;
    while (query.next())
        changes.insert(query.value(0).toString(), query.value(1).toLongLong());
    return changes;
}

// The unsent and held journal rows of one record, as they are.
QList<ReplacedChange::Row> waitingRows(const QSqlDatabase &db, const QString &table, const QString &uuid)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT uuid, is_sync, updated_at, body FROM sync WHERE is_sync IN (?, ?) AND name = ? "
                                 "AND entity_uuid = ? ORDER BY id"));
    query.addBindValue(int(SyncRepo::Unsent));
    query.addBindValue(int(SyncRepo::Held));
    query.addBindValue(table);
    query.addBindValue(uuid);
    if (!query.exec())
        throw DBException(query.lastError());
    QList<ReplacedChange::Row> rows;
    while (query.next())
        rows << ReplacedChange::Row{query.value(0).toString(), query.value(1).toInt(), query.value(2).toLongLong(),
                                    query.value(3).toString()};
    return rows;
}

// Marks the unsent and held journal rows of one record superseded; the log
// keeps each row's fields, since they are never sent.
ReplacedChange supersede(const QSqlDatabase &db, const QString &table, const QJsonObject &incoming, qint64 incomingAt)
{
    ReplacedChange replaced;
    replaced.table = table;
    replaced.uuid = incoming.value(QLatin1String("uuid")).toString();
    replaced.incomingAt = incomingAt;
    replaced.label = ReplacedChange::labelFor(db, table, replaced.uuid, incoming);
    replaced.rows = waitingRows(db, table, replaced.uuid);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE sync SET is_sync = ? WHERE is_sync IN (?, ?) AND name = ? AND entity_uuid = ?"));
    query.addBindValue(int(SyncRepo::Superseded));
    query.addBindValue(int(SyncRepo::Unsent));
    query.addBindValue(int(SyncRepo::Held));
    query.addBindValue(table);
    query.addBindValue(replaced.uuid);
    if (!query.exec())
        throw DBException(query.lastError());
    KV_LOG(LogWarning, "TablesUpdater::writeRows",
           "[SYNC] op=updateTable status=superseded table=" << table << " uuid=" << replaced.uuid
                                                            << " rows=" << query.numRowsAffected()
                                                            << " incoming_updated_at=" << incomingAt);
    for (const ReplacedChange::Row &row : std::as_const(replaced.rows))
        KV_LOG(LogWarning, "TablesUpdater::writeRows",
               "[SYNC] op=updateTable status=superseded-row table=" << table << " uuid=" << replaced.uuid
                                                                    << " row=" << row.uuid << " state=" << row.state
                                                                    << " updated_at=" << row.updatedAt
                                                                    << " fields=" << row.body);
    return replaced;
}

} // namespace

int TablesUpdater::writeRows(const QString &table, const QJsonArray &rows, Unconfirmed unconfirmed,
                             QList<ReplacedChange> *replaced)
{
    if (rows.isEmpty())
        return 0;
    const QStringList columns = tableColumns(table);
    if (columns.isEmpty())
        return 0;
    QSqlDatabase db = ThreadConnectionRegistry::instance()->database();
    ImmediateTransaction transaction(db);
    // Read inside the transaction: no local change can be journalled between
    // this read and the writes below.
    QHash<QString, qint64> unsent = unconfirmed == Unconfirmed::KeepNewer ? unsentChanges(db, table)
                                                                           : QHash<QString, qint64>();
    // Read in the same transaction: a removal committed before it is seen,
    // one committed after it deletes what is written here.
    std::optional<RemovalMarks> removals;
    if (unconfirmed == Unconfirmed::KeepNewer)
        removals.emplace(db, table);
    int removed = 0;
    QSqlQuery query(db);
    if (!query.prepare(insertStatement(table, columns)))
        throw DBException(query.lastError());
    int superseded = 0;
    int kept = 0;
    for (const QJsonValue &element : rows) {
        const QJsonObject row = element.toObject();
        const QString uuid = row.value(QLatin1String("uuid")).toString();
        // A record removed here stays removed by a row no newer than its removal.
        if (removals && removals->outdated(uuid, boundValue(row.value(QLatin1String("updated_at"))).toLongLong())) {
            ++removed;
            continue;
        }
        if (const auto change = unsent.constFind(uuid); !uuid.isEmpty() && change != unsent.constEnd()) {
            const qint64 incomingAt = boundValue(row.value(QLatin1String("updated_at"))).toLongLong();
            // Equal times: the local change stays (see insertStatement).
            if (incomingAt <= *change) {
                ++kept;
                continue;
            }
            ReplacedChange replacement = supersede(db, table, row, incomingAt);
            superseded += int(replacement.rows.size());
            if (replaced && !replacement.rows.isEmpty())
                replaced->append(std::move(replacement));
            unsent.erase(change);
        }
        for (int i = 0; i < columns.size(); ++i)
            query.bindValue(i, boundValue(row.value(columns.at(i))));
        if (!query.exec())
            throw DBException(query.lastError());
    }
    query.finish();
    transaction.commit();
    if (kept > 0)
        KV_LOG(LogDebug, "TablesUpdater::writeRows",
               "[SYNC] op=updateTable status=kept-unsent table=" << table << " rows=" << kept);
    if (removed > 0)
        KV_LOG(LogInfo, "TablesUpdater::writeRows",
               "[SYNC] op=updateTable status=kept-removed table=" << table << " rows=" << removed);
    return superseded;
}
