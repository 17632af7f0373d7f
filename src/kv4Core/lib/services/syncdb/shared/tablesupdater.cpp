#include "tablesupdater.h"

#include "repos/removalmarks.h"
#include "services/syncdb/shared/journalroad.h"
#include "services/syncdb/shared/ordermoneymerge.h"
#include "repos/syncrepo.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/versionorder.h"
#include "shared/dbexception.h"
#include "shared/dbtuning/immediatetransaction.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"
#include "shared/threadconnectionregistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>

TablesUpdater::TablesUpdater(AppEnv *env, LogicService *logic) : m_money(std::make_unique<OrderMoneyMerge>(env, logic))
{
}

TablesUpdater::~TablesUpdater() = default;
TablesUpdater::TablesUpdater(TablesUpdater &&) noexcept = default;
TablesUpdater &TablesUpdater::operator=(TablesUpdater &&) noexcept = default;

void TablesUpdater::updateTable(const QString &table, const QJsonArray &rows) const
{
    if (rows.isEmpty())
        return;
    if (!SyncTables::has(table, SyncTables::InitDbServed)) {
        KV_LOG(LogWarning, "TablesUpdater::updateTable",
               "[SYNCDB] op=updateTable status=refused table=" << table);
        return;
    }
    if (OrderMoneyMerge::covers(table)) {
        updateOrderTables(QJsonObject{{table, rows}});
        return;
    }
    try {
        writeRows(table, rows, Unconfirmed::Ignore, nullptr);
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "TablesUpdater::updateTable",
               "[SYNCDB] op=updateTable status=error msg=" << e.text() << " desc=" << e.description());
        throw;
    }
}

void TablesUpdater::updateOrderTables(const QJsonObject &tables) const
{
    try {
        QSqlDatabase db = ThreadConnectionRegistry::instance()->database();
        ImmediateTransaction transaction(db);
        // QJsonObject iterates its keys in ascending order: the order before its receipts and lines.
        for (auto it = tables.constBegin(); it != tables.constEnd(); ++it) {
            if (OrderMoneyMerge::covers(it.key()) && SyncTables::has(it.key(), SyncTables::InitDbServed))
                writeRowsIn(db, it.key(), it.value().toArray(), Unconfirmed::Ignore, m_money.get());
        }
        m_money->settle();
        transaction.commit();
    } catch (const AppException &e) {
        m_money->clear();
        KV_LOG(LogCritical, "TablesUpdater::updateTable",
               "[SYNCDB] op=updateTable status=error msg=" << e.text() << " desc=" << e.description());
        throw;
    }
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
    if (!VersionOrder::applies(table))
        return sql;
    // Whether the row replaces the stored one is decided before it is written
    // (VersionOrder, see writeRows); the upsert keeps the row's place.
    QStringList assignments;
    for (const QString &column : quoted)
        assignments << QStringLiteral("%1 = excluded.%1").arg(column);
    return sql + QStringLiteral(" ON CONFLICT(uuid) DO UPDATE SET %1").arg(assignments.join(QStringLiteral(", ")));
}

QVariant TablesUpdater::boundValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        // A whole number read as one is bound as it came, past 2^53 too: its
        // reading as a double would round it.
        if (const QVariant exact = value.toVariant(); exact.typeId() == QMetaType::LongLong)
            return exact;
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

// The newest time of the unsent or held journal rows of one record of a
// table: of a row, the later of its own stamp and the time of the record its
// body carries (kept beside the row as it is journalled, since a flow may set
// the record's time ahead of the journal's clock). One look-up in the index
// that holds both times (sync_record_time): the rows' bodies, which may be
// large and many, are never read, so a write costs the same whatever waits.
class WaitingChanges
{
public:
    WaitingChanges(const QSqlDatabase &db, const QString &table) : m_query(db), m_table(table)
    {
        if (!m_query.prepare(QStringLiteral(
                "SELECT MAX(MAX(COALESCE(updated_at, 0), COALESCE(record_updated_at, 0))) FROM sync "
                "WHERE name = ? AND entity_uuid = ? AND is_sync IN (?, ?)")))
            throw DBException(m_query.lastError());
    }

    // The newest time of the record's waiting changes; none when nothing of it waits.
    std::optional<qint64> newest(const QString &uuid)
    {
        m_query.bindValue(0, m_table);
        m_query.bindValue(1, uuid);
        m_query.bindValue(2, int(SyncRepo::Unsent));
        m_query.bindValue(3, int(SyncRepo::Held));
        if (!m_query.exec())
            throw DBException(m_query.lastError());
        std::optional<qint64> time;
        if (m_query.next() && !m_query.isNull(0))
            time = m_query.value(0).toLongLong();
        m_query.finish();
        return time;
    }

private:
    QSqlQuery m_query;
    QString m_table;
};

// The rows this terminal keeps for its peers (SyncRepo::Kept, PeerKept) of one table:
// the back office holding a record at a version no earlier than the one a
// kept row carries has that change (or a later one), so the row has done its
// duty and counts as sent (JournalRoad::BackOfficeHolds). The row's version is
// its record's time as its body carries it; the journal's own second (the
// wall clock when it was written, which a flow that crossed a second stamps
// later) stands in only for a row stored without one. Nothing is looked up
// when the table has no kept row.
class KeptChanges
{
public:
    KeptChanges(const QSqlDatabase &db, const QString &table) : m_query(db), m_table(table)
    {
        QSqlQuery any(db);
        any.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sync WHERE is_sync IN (?, ?) AND name = ?)"));
        any.addBindValue(int(SyncRepo::Kept));
        any.addBindValue(int(SyncRepo::PeerKept));
        any.addBindValue(table);
        if (!any.exec())
            throw DBException(any.lastError());
        m_any = any.next() && any.value(0).toBool();
        if (m_any && !m_query.prepare(QStringLiteral(
                         "UPDATE sync SET is_sync = ? WHERE name = ? AND entity_uuid = ? AND is_sync IN (?, ?) "
                         "AND CASE WHEN record_updated_at > 0 THEN record_updated_at ELSE COALESCE(updated_at, 0) END <= ?")))
            throw DBException(m_query.lastError());
    }

    // The back office holds the record `uuid` as of `at`.
    void heldByBackOffice(const QString &uuid, qint64 at)
    {
        if (!m_any || uuid.isEmpty())
            return;
        m_query.bindValue(0, JournalRoad::stored(*JournalRoad::next(JournalRoad::Place::Kept,
                                                                    JournalRoad::Event::BackOfficeHolds, true)));
        m_query.bindValue(1, m_table);
        m_query.bindValue(2, uuid);
        m_query.bindValue(3, int(SyncRepo::Kept));
        m_query.bindValue(4, int(SyncRepo::PeerKept));
        m_query.bindValue(5, at);
        if (!m_query.exec())
            throw DBException(m_query.lastError());
    }

private:
    QSqlQuery m_query;
    QString m_table;
    bool m_any = false;
};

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

// The stored row of `uuid` as a JSON object keyed by column (NULL as null),
// or an empty object when none is stored. `select` is prepared on the table.
QJsonObject storedRow(QSqlQuery &select, const QString &uuid)
{
    select.bindValue(0, uuid);
    if (!select.exec())
        throw DBException(select.lastError());
    QJsonObject row;
    if (select.next()) {
        const QSqlRecord record = select.record();
        // A NULL stays null: written back, it is NULL again, not empty text.
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i),
                       select.isNull(i) ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(select.value(i)));
    }
    select.finish();
    return row;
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
                             OrderMoneyMerge *money, QList<ReplacedChange> *replaced)
{
    if (rows.isEmpty())
        return 0;
    QSqlDatabase db = ThreadConnectionRegistry::instance()->database();
    ImmediateTransaction transaction(db);
    const int superseded = writeRowsIn(db, table, rows, unconfirmed, money, replaced);
    transaction.commit();
    return superseded;
}

int TablesUpdater::writeRowsIn(const QSqlDatabase &db, const QString &table, const QJsonArray &rows,
                               Unconfirmed unconfirmed, OrderMoneyMerge *money, QList<ReplacedChange> *replaced)
{
    if (rows.isEmpty())
        return 0;
    // An order's records are never merged one by one without their money.
    const bool ofAnOrder = OrderMoneyMerge::covers(table);
    if (ofAnOrder && !money)
        throw TextException(QStringLiteral("rows of %1 without their order's money").arg(table), QString());
    const QStringList columns = tableColumns(table);
    if (columns.isEmpty())
        return 0;
    // Read inside the transaction: no local change can be journalled between
    // these reads and the writes below.
    std::optional<WaitingChanges> waiting;
    if (unconfirmed == Unconfirmed::KeepNewer)
        waiting.emplace(db, table);
    // The versioned tables keep the later of the stored and the incoming version.
    const bool versioned = VersionOrder::applies(table);
    // Read in the same transaction: a removal committed before it is seen,
    // one committed after it deletes what is written here.
    std::optional<RemovalMarks> removals;
    if (RemovalMarks::applies(table))
        removals.emplace(db, table);
    std::optional<KeptChanges> keptForPeers;
    if (unconfirmed == Unconfirmed::KeepNewer)
        keptForPeers.emplace(db, table);
    int removed = 0;
    QSqlQuery query(db);
    if (!query.prepare(insertStatement(table, columns)))
        throw DBException(query.lastError());
    QSqlQuery select(db);
    if (versioned && !select.prepare(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(table)))
        throw DBException(select.lastError());
    int superseded = 0;
    int kept = 0;
    // Writes a row's values, one bound per column.
    const auto write = [&](const QJsonObject &values) {
        for (int i = 0; i < columns.size(); ++i)
            query.bindValue(i, boundValue(values.value(columns.at(i))));
        if (!query.exec())
            throw DBException(query.lastError());
    };
    // The stored record, which stays, with what it keeps of the row
    // (MoneyJoin); sent again when the row lacks what it holds.
    const auto keepJoined = [&](QJsonObject stored, const QJsonObject &row) {
        if (!ofAnOrder || stored.isEmpty())
            return;
        if (money->joinRows(table, stored, row))
            write(stored);
        else
            money->noteLacking(table, row, stored);
    };
    for (const QJsonValue &element : rows) {
        const QJsonObject row = element.toObject();
        const QString uuid = row.value(QLatin1String("uuid")).toString();
        // Every record the rows name is settled, written or not: a reply
        // written before a kill names it again, and is settled then.
        if (ofAnOrder)
            money->name(table, uuid);
        const qint64 incomingAt = boundValue(row.value(QLatin1String("updated_at"))).toLongLong();
        if (keptForPeers)
            keptForPeers->heldByBackOffice(uuid, incomingAt);
        // A record removed here stays removed by a row no newer than its removal.
        if (removals && removals->outdated(uuid, incomingAt)) {
            ++removed;
            continue;
        }
        // Whether the stored version is of the row's second and the row is the later one.
        bool laterInItsSecond = false;
        QJsonObject stored;
        if (versioned) {
            stored = storedRow(select, uuid);
            if (!stored.isEmpty() && !VersionOrder::isLater(table, row, stored)) {
                ++kept;
                keepJoined(stored, row);
                continue;
            }
            laterInItsSecond = !stored.isEmpty() && boundValue(stored.value(QLatin1String("updated_at"))).toLongLong() == incomingAt;
        }
        if (const std::optional<qint64> change = waiting && !uuid.isEmpty() ? waiting->newest(uuid) : std::nullopt) {
            // A local change not yet taken stays unless the row is newer, or
            // of its second and the later version of the record by the order.
            if (incomingAt < *change || (incomingAt == *change && !laterInItsSecond)) {
                ++kept;
                keepJoined(stored, row);
                continue;
            }
            ReplacedChange replacement = supersede(db, table, row, incomingAt);
            superseded += int(replacement.rows.size());
            if (replaced && !replacement.rows.isEmpty())
                replaced->append(std::move(replacement));
        }
        QJsonObject written = row;
        if (ofAnOrder && !stored.isEmpty())
            money->joinRows(table, written, stored);
        write(written);
    }
    query.finish();
    if (kept > 0)
        KV_LOG(LogDebug, "TablesUpdater::writeRows",
               "[SYNC] op=updateTable status=kept-unsent table=" << table << " rows=" << kept);
    if (removed > 0)
        KV_LOG(LogInfo, "TablesUpdater::writeRows",
               "[SYNC] op=updateTable status=kept-removed table=" << table << " rows=" << removed);
    return superseded;
}
