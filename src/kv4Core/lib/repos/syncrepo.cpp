#include "syncrepo.h"

#include <functional>
#include <optional>

#include "repos/entityrepo.h"
#include "repos/ordertables.h"
#include "services/syncdb/shared/journalroad.h"
#include "services/syncdb/shared/synctables.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/recordturn.h"
#include "shared/textexception.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Comfortably below the number of bound values SQLite accepts in one statement.
constexpr qsizetype maxBoundUuids = 32000;

// The record's time a `sync` row's body carries, kept beside it so that the
// comparison with incoming rows never reads the body: a whole number of
// seconds, 0 when it carries none. A value of another kind is left to the
// table's insert trigger, which reads it as SQL does.
QVariant recordTime(const QJsonObject &body)
{
    const QJsonValue time = body.value(QLatin1String("updated_at"));
    if (time.isUndefined() || time.isNull())
        return qint64(0);
    const double seconds = time.toDouble(std::nan(""));
    if (!time.isDouble() || !(std::abs(seconds) < 9.2e18))
        return QVariant(QMetaType::fromType<qint64>());
    return qint64(std::trunc(seconds));
}

// Appends the rows, each in the state `state` gives it, or in its own.
QFuture<void> append(const QString &table, const QList<Sync> &rows, std::function<int(const Sync &)> state = {})
{
    if (rows.isEmpty())
        return QtFuture::makeReadyFuture();
    static const QStringList columns{
        QStringLiteral("uuid"),    QStringLiteral("entity_uuid"), QStringLiteral("name"),
        QStringLiteral("body"),    QStringLiteral("is_sync"),     QStringLiteral("updated_by"),
        QStringLiteral("updated_at")};
    static const QStringList journalColumns = columns + QStringList{QStringLiteral("record_updated_at")};
    const bool journal = table == QLatin1String("sync");
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const Sync &row : rows) {
        values << QVariantList{row.uuid, row.entity_uuid, row.name, row.bodyText(),
                               state ? state(row) : int(row.is_sync), row.updated_by, row.updated_at};
        if (journal)
            values.last() << recordTime(row.body);
    }
    return AsyncSQLQuery::run([table, written = journal ? journalColumns : columns, values] {
        EntityRepo::writeSync(table, written, values);
    });
}

// The record of a removal: the key of its turn, empty when the turn is not
// held, and then the removal fails.
void requireTurn(const QString &key)
{
    if (key.isEmpty())
        throw TextException(QStringLiteral("Запись сейчас отправляется"),
                            QStringLiteral("A removal ran without the record's turn"));
}

// The stored state a row of `table` takes on `event` from `from`, by the
// road's one rule; an event that does not move it is a fault of the caller.
int roadEnd(JournalRoad::Place from, JournalRoad::Event event, bool returned)
{
    const std::optional<JournalRoad::Place> to = JournalRoad::next(from, event, returned);
    Q_ASSERT(to);
    return JournalRoad::stored(to.value_or(from));
}

int roadEnd(JournalRoad::Place from, JournalRoad::Event event, const QString &table)
{
    return roadEnd(from, event, JournalRoad::returned(table));
}

// Only rows still to be delivered are marked: a superseded row keeps its state.
QFuture<void> markWaiting(const QString &table, const QList<QString> &uuids, SyncRepo::JournalState state)
{
    if (uuids.isEmpty())
        return QtFuture::makeReadyFuture();
    return AsyncSQLQuery::run([table, uuids, state] {
        for (qsizetype from = 0; from < uuids.size(); from += maxBoundUuids) {
            const QList<QString> chunk = uuids.mid(from, maxBoundUuids);
            QVariantList binds{int(state)};
            binds.reserve(chunk.size() + 1);
            for (const QString &uuid : chunk)
                binds << uuid;
            // Found by uuid through its index; the state ("+": no index) only checked.
            AsyncSQLQuery::execSync(QStringLiteral("UPDATE %1 SET is_sync=? WHERE +%2 AND uuid IN (%3)")
                                        .arg(table, SyncRepo::waitingCondition(),
                                             SqliteStatement::placeholders(chunk.size())),
                                    false, binds);
        }
    });
}

} // namespace

QFuture<void> SyncRepo::insert(QList<Sync> rows)
{
    return append(QStringLiteral("sync"), rows);
}

QFuture<void> SyncRepo::insertKept(const QList<Sync> &rows)
{
    return append(QStringLiteral("sync"), rows, [](const Sync &row) {
        return roadEnd(JournalRoad::Place::Unsent, JournalRoad::Event::TakenFromPeer, row.name);
    });
}

QFuture<void> SyncRepo::insertHttpSync(const QList<Sync> &rows)
{
    return append(QStringLiteral("http_sync"), rows);
}

QFuture<void> SyncRepo::synced(const QList<QString> &uuids)
{
    // The rows of a request the back office took, unsent or held when read.
    return markWaiting(QStringLiteral("sync"), uuids,
                       JournalState(roadEnd(JournalRoad::Place::ToBackOffice, JournalRoad::Event::BackOfficeTook, true)));
}

QFuture<void> SyncRepo::keep(const QList<QString> &uuids)
{
    if (uuids.isEmpty())
        return QtFuture::makeReadyFuture();
    // The tables whose rows a download can clear, bound.
    const QStringList returned = SyncTables::names(SyncTables::BackOffice);
    const int kept = roadEnd(JournalRoad::Place::ToMaster, JournalRoad::Event::MasterStored, true);
    const int done = roadEnd(JournalRoad::Place::ToMaster, JournalRoad::Event::MasterStored, false);
    return AsyncSQLQuery::run([uuids, returned, kept, done] {
        const qsizetype chunkSize = maxBoundUuids - returned.size() - 2;
        for (qsizetype from = 0; from < uuids.size(); from += chunkSize) {
            const QList<QString> chunk = uuids.mid(from, chunkSize);
            QVariantList binds;
            binds.reserve(returned.size() + chunk.size() + 2);
            for (const QString &name : returned)
                binds << name;
            binds << kept << done;
            for (const QString &uuid : chunk)
                binds << uuid;
            AsyncSQLQuery::execSync(QStringLiteral("UPDATE sync SET is_sync = CASE WHEN name IN (%1) THEN ? ELSE ? END "
                                                   "WHERE +%2 AND uuid IN (%3)")
                                        .arg(SqliteStatement::placeholders(returned.size()), waitingCondition(),
                                             SqliteStatement::placeholders(chunk.size())),
                                    false, binds);
        }
    });
}

QFuture<int> SyncRepo::releaseKept(int rows, const QList<int> &states)
{
    if (states.isEmpty())
        return QtFuture::makeReadyFuture(0);
    const int unsent = int(Unsent);
    return AsyncSQLQuery::run([rows, states, unsent] {
        QVariantList binds{unsent};
        for (const int state : states)
            binds << state;
        binds << rows;
        // The oldest first, found through the index on the state and the id.
        const QSqlQuery query = AsyncSQLQuery::execSync(
            QStringLiteral("UPDATE sync SET is_sync = ? WHERE id IN (SELECT id FROM sync WHERE is_sync IN (%1) "
                           "ORDER BY id LIMIT ?)")
                .arg(SqliteStatement::placeholders(states.size())),
            false, binds);
        return query.numRowsAffected();
    });
}

QFuture<bool> SyncRepo::hold(const QString &journal, const QString &uuid)
{
    const QString table = journal == QLatin1String("http_sync") ? QStringLiteral("http_sync") : QStringLiteral("sync");
    // A row of a request the back office refused for its size.
    const int held = roadEnd(JournalRoad::Place::ToBackOffice, JournalRoad::Event::BackOfficeRefused, true);
    return AsyncSQLQuery::run([table, uuid, held] {
        const QSqlQuery query = AsyncSQLQuery::execSync(
            QStringLiteral("UPDATE %1 SET is_sync = ? WHERE +is_sync = ? AND uuid = ?").arg(table), false,
            {held, int(Unsent), uuid});
        return query.numRowsAffected() > 0;
    });
}

QFuture<void> SyncRepo::httpSynced(const QList<QString> &uuids)
{
    return markWaiting(QStringLiteral("http_sync"), uuids, Sent);
}

QFuture<bool> SyncRepo::forgetHttpCalls(const RecordTurn &turn)
{
    return AsyncSQLQuery::run([entityUuid = turn.key()] {
        requireTurn(entityUuid);
        AsyncSQLQuery::execSync(
            QStringLiteral("DELETE FROM http_sync WHERE %1 AND entity_uuid = ?").arg(waitingCondition()), false,
            {entityUuid});
        // Kept apart from the calls, which are purged once sent (HttpSentRecordMigration).
        QSqlQuery sent = AsyncSQLQuery::execSync(
            QStringLiteral("SELECT 1 FROM http_sent_record WHERE entity_uuid = ?"), false, {entityUuid});
        return sent.next();
    });
}

QFuture<bool> SyncRepo::takeHttpCall(const QString &uuid, bool leaving)
{
    return AsyncSQLQuery::run([uuid, leaving] {
        QSqlQuery waiting = AsyncSQLQuery::execSync(
            QStringLiteral("SELECT entity_uuid, name FROM http_sync WHERE uuid = ? AND +%1").arg(waitingCondition()),
            false, {uuid});
        if (!waiting.next())
            return false;
        const QString entityUuid = waiting.value(0).toString();
        const QString name = waiting.value(1).toString();
        waiting.finish();
        if (leaving && !entityUuid.isEmpty())
            AsyncSQLQuery::execSync(QStringLiteral("INSERT OR IGNORE INTO http_sent_record (entity_uuid, name) VALUES (?, ?)"),
                                    false, {entityUuid, name});
        return true;
    });
}

QFuture<void> SyncRepo::deleteOrderWithContentSyncs()
{
    return AsyncSQLQuery::run([] {
        AsyncSQLQuery::execSync(QStringLiteral("DELETE FROM sync WHERE name IN ('receipt', 'order', 'receipt_item', "
                                               "'receipt_item_recipe_change') AND is_sync = 0;"),
                                false);
    });
}

QFuture<void> SyncRepo::forgetOrderSyncs(const RecordTurn &turn)
{
    // The journal rows of every record of the order a removal deletes.
    QStringList records;
    for (const OrderTables::Table &table : OrderTables::tables()) {
        if (table.keptByRemoval)
            continue;
        records << QStringLiteral("(name = ? AND entity_uuid IN (SELECT uuid FROM `%1` WHERE %2))")
                       .arg(table.name, table.belongs.arg(QStringLiteral("?")));
    }
    const QString sql =
        QStringLiteral("DELETE FROM sync WHERE %1 AND (%2)").arg(waitingCondition(), records.join(QStringLiteral(" OR ")));
    return AsyncSQLQuery::run([sql, orderUuid = turn.key()] {
        requireTurn(orderUuid);
        QVariantList binds;
        for (const OrderTables::Table &table : OrderTables::tables()) {
            if (!table.keptByRemoval)
                binds << table.name << orderUuid;
        }
        AsyncSQLQuery::execSync(sql, false, binds);
    });
}
