#pragma once

#include "entities/kkttask.h"
#include "entities/printertask.h"
#include "entities/shift.h"
#include "entities/syncentityops.h"
#include "repos/entityrepo.h"
#include "shared/alivetoken.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/dbexception.h"
#include "services/syncdb/shared/moneyjoin.h"
#include "services/syncdb/shared/ordermoneymerge.h"
#include "services/syncdb/shared/versionorder.h"

#include <QFuture>
#include <QFutureSynchronizer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppEnv;
class LogicService;
class QSqlRecord;

// Applies the change sets other terminals of the sales point send: for each
// table the incoming rows are merged with the stored records (the later
// version wins, see VersionOrder; tasks by status first;
// shift transactions always take the incoming row), written with EntityRepo and
// announced once the pass is stored. Nothing is journalled. A row overlays the
// stored record, so a row carrying only some fields changes only those. The
// tables merged by time keep the later of the two versions by VersionOrder
// (on equal versions the stored record stays).
//
// The stored records of a table are read in batches of uuids; a pass is one
// transaction and each table a savepoint in it. A row that is no object, has no
// uuid or holds a value of the wrong type is logged and skipped and leaves the
// stored record as it is, and so is a row whose uuid or other key ("..._uuid")
// is longer than MaxKeyLength; a row the database refuses by a constraint is
// logged and the other rows of its table are still written. Any other failure
// of the database fails the whole pass: nothing of it stays, and its future
// holds the failure. An empty text is stored as empty
// text, not NULL. Update passes run one at a time, so two passes never merge the
// same record at once.
class EntitiesUpdater : public QObject
{
    Q_OBJECT
public:
    explicit EntitiesUpdater(LogicService *logic, QObject *parent = nullptr);
    // With the environment, shift rows are applied as well: the general and the
    // personal shift of the environment follow them.
    EntitiesUpdater(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    // Waits for the pass running, if any; a pass still waiting for its turn
    // applies nothing (its future fails).
    ~EntitiesUpdater() override;

    // The application short name; receipt items arriving in work are watched on "kt".
    // Defaults to the application object's SHORT_APP_NAME property.
    void setShortAppName(const QString &name) { m_shortAppName = name; }
    // This terminal's user id: new tasks addressed to it are reported. With the
    // environment, the "user_id" of its terminal configuration is read instead.
    void setTerminalUserId(int id) { m_terminalUserId = id; }

    // The longest uuid or other key a row may carry; a longer one refuses the row.
    static constexpr qsizetype MaxKeyLength = 64;
    // Records are merged and written this many at a time: a large change set is
    // never held as records all at once.
    static constexpr qsizetype BatchSize = 500;

    // Whether `update` applies rows of `table` (the other tables of a change set are passed over).
    static bool appliesTo(const QString &table);
    // Writes what a pass applied (the rows `merge` yields) inside the pass's
    // transaction; throws to undo the pass.
    using Keep = std::function<void(const QJsonObject &applied)>;
    // Applies `changes` (table name -> array of rows) in its place in the
    // write order. The future fails when the pass failed: nothing of it stays.
    QFuture<void> update(const QJsonObject &changes);
    // The same; the future yields the rows that were applied: of each merged
    // table the incoming rows of the records written (a row refused, or older
    // than the stored record, is left out), every other table as received.
    // `keep`, when given, writes them in the pass's transaction.
    QFuture<QJsonObject> merge(const QJsonObject &changes, Keep keep = {});

    // One object per distinct "uuid": a later row's keys win, keys only earlier
    // rows carry survive; each uuid where its first row stood.
    static QJsonArray mergeRowsByUuid(const QJsonArray &rows);
    // The local object with every key it shares with `incoming` set to the incoming value.
    static QJsonObject mergeRow(const QJsonObject &incoming, const QJsonObject &local);
    // "new" 0, "in_progress" and "interrupted" 1, any other status 2.
    static int statusRank(const QString &status);

    // Whether a stored record newer than the incoming row stays.
    enum class StoredRule { NewerWins, IncomingWins };

    // The records to write for `rows`, compared with the stored records of their
    // uuids (read in batches). For receipt items, `inWorkArrived` is set when
    // `watchInWork` and an item arrives in work that was not stored so.
    template <typename T>
    QList<T> mergeEntities(const QJsonArray &rows, StoredRule rule = StoredRule::NewerWins,
                           bool watchInWork = false, bool *inWorkArrived = nullptr) const;
    // The incoming row over the stored record, or the row alone when nothing is
    // stored. A key the row sends as null gives the field's default.
    template <typename T>
    static T merged(const QJsonObject &row, T stored);
    // The stored records of `uuids` by uuid (the first row of each), read with one
    // query per chunk of uuids. With `whole` false only what a merge of rows that
    // carry every field needs of them is read: the uuid, updated_at and in_work.
    template <typename T>
    static QHash<QString, T> storedByUuid(const QStringList &uuids, bool whole = true);

Q_SIGNALS:
    // Emitted on the pass's pool thread; receivers on other threads get them queued.
    void tablesChanged(const QSet<QString> &tables);
    // The list model of the table should reload ("menu").
    void modelUpdateRequested(const QString &table);
    // A receipt item arrived in work on a "kt" terminal.
    void newWorkArrived();
    void updateEnvEntity(const QString &table);
    // The environment's general shift was closed before a pass and is open after it.
    void generalShiftOpen();
    // The reverse.
    void generealShiftClose();
    void kktTasksAssigned(const QList<KktTask> &tasks);
    void printerTasksAssigned(const QList<PrinterTask> &tasks);
    // The whole change set, once a pass has ended.
    void needBackSync(const QJsonObject &changes);

private:
    // Rows folded by uuid as mergeRowsByUuid folds them, each uuid where its first row stood.
    struct FoldedRows
    {
        QList<QJsonObject> rows;
        // The uuid of each row.
        QStringList uuids;
        // Whether each row carries every field of the record.
        QList<bool> complete;
        void add(const QJsonObject &row, QString uuid, bool isComplete);

    private:
        QHash<QString, qsizetype> m_at;
    };
    using Operation = void (EntitiesUpdater::*)(const QJsonArray &);
    // How the rows of `table` are applied; none for "shift" (applied apart) and unknown tables.
    static Operation operationOf(const QString &table);
    QJsonObject applyChanges(const QJsonObject &changes, const Keep &keep);
    void applyTables(const QJsonObject &changes);
    // The rows of a versioned table but those of records removed here that
    // are no newer than the removal (RemovalMarks): a peer's copy made before
    // the removal does not bring the record back, nor is it passed on.
    static QJsonArray withoutRemoved(const QString &table, const QJsonArray &rows);
    // Keeps an announcement of the pass until its transaction is stored.
    void announce(std::function<void()> announcement);
    // Notes the records a pass has written.
    template <typename T>
    void noteWritten(const QList<T> &written);
    void noteWritten(const QString &table, const QStringList &uuids);
    // The rows of `changes` that the pass applied (see `merge`).
    QJsonObject appliedRows(const QJsonObject &changes) const;

    void updateClient(const QJsonArray &rows);
    void updateKeg(const QJsonArray &rows);
    void updateKegAction(const QJsonArray &rows);
    void updateKktTask(const QJsonArray &rows);
    void updateMenu(const QJsonArray &rows);
    void updateOrder(const QJsonArray &rows);
    void updatePrinterTask(const QJsonArray &rows);
    void updateReceipt(const QJsonArray &rows);
    void updateReceiptItem(const QJsonArray &rows);
    void updateReceiptItemRecipeChange(const QJsonArray &rows);
    void updateReceiptItemStatusAt(const QJsonArray &rows);
    void updateReceiptPayment(const QJsonArray &rows);
    void updateShiftTransactions(const QJsonArray &rows);
    // Applies the shift rows next to `current`, the stored general shift read
    // in this pass; `general` becomes the general shift they leave. The
    // environment and the shift list take the written shifts only once the
    // pass is committed.
    void updateShift(const QJsonArray &rows, const Shift &current, Shift *general);
    // After the commit: the written general shift becomes the environment's,
    // and so does a personal shift of the held one or of the signed-in user.
    void showShifts(const QList<Shift> &written);
    // The shift a row of `type` turns into, next to the stored shifts by uuid.
    static Shift shiftFor(const QJsonObject &row, const QString &type, const Shift &storedGeneral,
                          const Shift &storedOwn);

    // Runs one table's work; an AppException is logged under the operation's
    // name and fails the pass.
    static void guarded(const char *op, const std::function<void()> &work);
    // Whether the database refused the row itself (a constraint), not the write.
    static bool isRowRefusal(const DBException &e);
    // Merge, write and announce one table.
    template <typename T>
    void updatePlain(const char *op, const QJsonArray &rows, StoredRule rule = StoredRule::NewerWins);
    template <typename Task>
    void updateTasks(const char *op, const QJsonArray &rows, void (EntitiesUpdater::*assigned)(const QList<Task> &));
    // Writes the list in one transaction; when the database refuses a row of it
    // (a constraint), entity by entity, logging each refused one. Returns the
    // entities written. Any other failure is thrown (the pass's failure).
    template <typename T>
    static QList<T> write(const QList<T> &entities, const char *op);
    // The same; with `onlyRecord` the list is all the table writes, and its
    // refusal is thrown as the table's failure whatever its length.
    template <typename T>
    static QList<T> write(const QList<T> &entities, const char *op, bool onlyRecord);
    // Merges the rows of T's table with the stored records and writes them, batch
    // by batch, the whole table one savepoint (undone when anything throws), as
    // `write` writes the whole list: a refused batch is written record by record,
    // and a refused record that is the table's only one fails the table. Calls
    // `inWorkArrived`, when given, as a receipt item arrives in work that was not
    // stored so. Returns the uuids written.
    template <typename T>
    QStringList mergeAndWrite(const char *op, const QJsonArray &rows, StoredRule rule,
                              const std::function<void()> &inWorkArrived = {});
    // Appends the records to write for the folded rows [from, from + count), read
    // against their stored records, to `into` (see mergeEntities).
    // Records of an order's money keep what MoneyJoin keeps of the version
    // that lost; the uuid of each record so joined is added to `joined`.
    template <typename T>
    static void mergeBatch(const FoldedRows &folded, qsizetype from, qsizetype count, StoredRule rule,
                           bool watchInWork, bool *inWorkArrived, QList<T> *into, QStringList *joined = nullptr);
    // The stored record, which stays, with what it keeps of the incoming row
    // (MoneyJoin), appended to `into` when that changed it. `stored` may hold
    // only what the merge read of it.
    template <typename T>
    static void keepJoined(const QJsonObject &row, const QString &uuid, const T &stored, QList<T> *into,
                           QStringList *joined);
    // Spreads the rule of every order the pass wrote records of again and
    // writes what differs, as this terminal's change (OrderMoneyMerge).
    void settleMoney();
    // Runs `work` in one transaction (a savepoint), undone when it throws.
    static void inTransaction(const std::function<void()> &work);
    // Runs the select of `table`'s rows whose uuid is one of `uuids`, in chunks
    // of bound values, and hands every row to `read` with the positions of the
    // entity's columns, which `columnsOf` works out once for each statement.
    // `table` is always an entity's own fixed table name, never a name taken
    // from incoming rows.
    static void readStored(const QString &table, const QString &columns, const QStringList &uuids,
                           const std::function<QList<int>(const QSqlRecord &)> &columnsOf,
                           const std::function<void(const SqliteStatement &, const QList<int> &)> &read);
    static QStringList uuidsOf(const QJsonArray &rows);
    // Sets every property the row sends as null back to its default.
    static void resetNulls(const QJsonObject &row, const QMetaObject &meta, void *gadget, const void *blank);

    // The rows a merge may use: objects with a text uuid whose known keys hold values
    // of their property's type; every other row is logged and left out.
    static QJsonArray usableRows(const QJsonArray &rows, const QMetaObject &meta, const QString &table);
    // Whether the value is a row a merge may use (`row` gets it as an object,
    // `complete` whether it carries every field, `uuid` its uuid); a row it may
    // not use is logged.
    static bool usable(const QJsonValue &value, const QMetaObject &meta, const QString &table, QJsonObject *row,
                       bool *complete = nullptr, QString *uuid = nullptr);
    // The usable rows, folded.
    static FoldedRows usableFolded(const QJsonArray &rows, const QMetaObject &meta, const QString &table);
    static void logRowError(const char *op, const QString &table, const QString &uuid, const QString &msg,
                            const QString &desc);

    AppEnv *m_env = nullptr;
    LogicService *m_logic = nullptr;
    QString m_shortAppName;
    int m_terminalUserId = 0;
    // Written during the pass running now: table -> uuids (passes run one at a time).
    QHash<QString, QSet<QString>> m_written;
    // The pass's records of the order tables, joined and settled (OrderMoneyMerge).
    std::unique_ptr<OrderMoneyMerge> m_money;
    // The pass's signals, emitted once its transaction is stored.
    QList<std::function<void()>> m_announcements;
    QFutureSynchronizer<void> m_running;
    // Ended first in the destructor: a pass applies only while this lives.
    AliveToken m_alive;
};

template <typename T>
T EntitiesUpdater::merged(const QJsonObject &row, T stored)
{
    if (stored.uuidValue().isEmpty()) {
        T entity;
        entity.fromJson(row);
        return entity;
    }
    // The stored record itself, not its JSON form, so that an empty text stays
    // empty text rather than becoming null. The defaults are only read.
    static const T blank;
    resetNulls(row, T::staticMetaObject, &stored, &blank);
    stored.fromJson(row);
    return stored;
}

template <typename T>
QHash<QString, T> EntitiesUpdater::storedByUuid(const QStringList &uuids, bool whole)
{
    QHash<QString, T> stored;
    stored.reserve(uuids.size());
    const T blank;
    QString columns = QStringLiteral("*");
    if (!whole) {
        columns = QStringLiteral("uuid, updated_at");
        if constexpr (requires { blank.in_work; })
            columns += QStringLiteral(", in_work");
        // A line's removal and a receipt's payment are joined (MoneyJoin).
        if constexpr (std::is_same_v<T, ReceiptItem>)
            columns += QStringLiteral(", deleted_at");
        if constexpr (std::is_same_v<T, Receipt>)
            columns += QStringLiteral(", is_paid, is_fiscal, closed_at");
    }
    // The generic walk reads every entity here, Menu too: the same record its own reader makes.
    using Ops = SyncEntityOps<SyncEntityV2>;
    readStored(
        blank.tableName(), columns, uuids,
        [&blank](const QSqlRecord &shape) { return Ops::rowColumns(blank, shape); },
        [&stored](const SqliteStatement &row, const QList<int> &columns) {
            T entity;
            Ops::fromSqlRow(entity, row, columns);
            QString uuid = entity.uuidValue();
            if (!stored.contains(uuid))
                stored.emplace(std::move(uuid), std::move(entity));
        });
    return stored;
}

template <typename T>
QList<T> EntitiesUpdater::mergeEntities(const QJsonArray &rows, StoredRule rule, bool watchInWork,
                                        bool *inWorkArrived) const
{
    const FoldedRows folded = usableFolded(rows, T::staticMetaObject, T().tableName());
    QList<T> result;
    result.reserve(folded.rows.size());
    mergeBatch(folded, 0, folded.rows.size(), rule, watchInWork, inWorkArrived, &result);
    return result;
}

template <typename T>
void EntitiesUpdater::mergeBatch(const FoldedRows &folded, qsizetype from, qsizetype count, StoredRule rule,
                                 bool watchInWork, bool *inWorkArrived, QList<T> *into, QStringList *joined)
{
    const qsizetype end = std::min(from + count, folded.rows.size());
    // Rows that carry every field replace all of a stored record but its time
    // (and whether it was in work): only those are read for them.
    const bool allComplete =
        std::all_of(folded.complete.cbegin() + from, folded.complete.cbegin() + end, [](bool c) { return c; });
    // An order is read whole: its receipt rule is joined (MoneyJoin).
    QHash<QString, T> storedRecords =
        storedByUuid<T>(folded.uuids.mid(from, end - from), !allComplete || std::is_same_v<T, Order>);
    const QString table = T().tableName();
    // A versioned table is ordered whatever rule its operation names.
    const bool ordered = rule == StoredRule::NewerWins || VersionOrder::applies(table);
    const auto timeOf = [](const QJsonObject &row) { return row.value(QStringLiteral("updated_at")).toInteger(0); };
    if (allComplete && ordered) {
        // Versions of the same second are told apart by the whole record: those are read whole.
        QStringList sameSecond;
        for (qsizetype i = from; i < end; ++i) {
            const auto found = storedRecords.constFind(folded.uuids.at(i));
            if (found != storedRecords.cend() && found->updatedAtValue() == timeOf(folded.rows.at(i)))
                sameSecond << folded.uuids.at(i);
        }
        if (!sameSecond.isEmpty())
            storedRecords.insert(storedByUuid<T>(sameSecond, true));
    }
    T none;
    for (qsizetype i = from; i < end; ++i) {
        const QJsonObject &row = folded.rows.at(i);
        const qint64 incomingTime = timeOf(row);
        const auto found = storedRecords.find(folded.uuids.at(i));
        T &stored = found == storedRecords.end() ? none : found.value();
        if (ordered && !stored.uuidValue().isEmpty() && stored.updatedAtValue() > incomingTime) {
            if constexpr (MoneyJoin::applies<T>)
                keepJoined(row, folded.uuids.at(i), stored, into, joined);
            continue;
        }
        bool storedInWork = false;
        if constexpr (requires { stored.in_work; })
            storedInWork = stored.isValid() && stored.in_work;
        // In the same second the order of versions decides; the stored version stays when it is not earlier.
        QJsonObject storedVersion;
        const bool sameSecond = ordered && !stored.uuidValue().isEmpty() && stored.updatedAtValue() == incomingTime;
        if (sameSecond)
            storedVersion = stored.toJson();
        std::optional<T> storedBefore;
        if constexpr (MoneyJoin::applies<T>) {
            if (!stored.uuidValue().isEmpty())
                storedBefore = stored;
        }
        // Folded rows carry each uuid once: the stored record is not read again.
        T entity = found == storedRecords.end() ? merged(row, none) : merged(row, std::move(stored));
        if (entity.uuidValue().isEmpty())
            continue;
        if (sameSecond && !VersionOrder::isLater(table, entity.toJson(), storedVersion)) {
            if constexpr (MoneyJoin::applies<T>)
                keepJoined(row, folded.uuids.at(i), *storedBefore, into, joined);
            continue;
        }
        if constexpr (MoneyJoin::applies<T>) {
            bool join = storedBefore && MoneyJoin::join(entity, *storedBefore);
            if constexpr (std::is_same_v<T, Order>)
                join = join || (storedBefore && MoneyJoin::dropsRule(entity, *storedBefore));
            if (join && joined)
                *joined << folded.uuids.at(i);
        }
        if constexpr (requires { entity.in_work; }) {
            if (watchInWork && inWorkArrived && entity.in_work && !storedInWork)
                *inWorkArrived = true;
        }
        into->append(std::move(entity));
    }
}

template <typename T>
void EntitiesUpdater::keepJoined(const QJsonObject &row, const QString &uuid, const T &stored, QList<T> *into,
                                 QStringList *joined)
{
    // Most stale rows join nothing: that is seen on what the merge read.
    T kept = stored;
    if (!MoneyJoin::join(kept, merged(row, stored))) {
        // A stale version of a settled order written where that was not
        // known: the order stays as stored and is settled once more.
        if constexpr (std::is_same_v<T, Order>) {
            if (joined && MoneyJoin::lacksSettlement(merged(row, stored), stored))
                *joined << uuid;
        }
        return;
    }
    T whole = storedByUuid<T>({uuid}, true).value(uuid);
    if (whole.uuidValue().isEmpty() || !MoneyJoin::join(whole, merged(row, whole)))
        return;
    into->append(std::move(whole));
    if (joined)
        *joined << uuid;
}

template <typename T>
QStringList EntitiesUpdater::mergeAndWrite(const char *op, const QJsonArray &rows, StoredRule rule,
                                           const std::function<void()> &inWorkArrived)
{
    const FoldedRows folded = usableFolded(rows, T::staticMetaObject, T().tableName());
    QStringList written;
    written.reserve(folded.rows.size());
    const auto keep = [&written](const QList<T> &entities) {
        for (const T &entity : entities)
            written << entity.uuidValue();
    };
    // The records joined from two versions, written as versions of their own by the settle.
    QStringList joined;
    inTransaction([&] {
        QList<T> batch;
        batch.reserve(BatchSize);
        bool flushed = false;
        for (qsizetype from = 0; from < folded.rows.size(); from += BatchSize) {
            bool inWork = false;
            mergeBatch(folded, from, BatchSize, rule, bool(inWorkArrived), &inWork, &batch, &joined);
            if (inWork)
                inWorkArrived();
            if (batch.size() >= BatchSize) {
                keep(write(batch, op, false));
                batch.clear();
                flushed = true;
            }
        }
        keep(write(batch, op, !flushed && batch.size() < 2));
    });
    m_money->joined(T().tableName(), joined);
    return written;
}

template <typename T>
void EntitiesUpdater::noteWritten(const QList<T> &written)
{
    if (written.isEmpty())
        return;
    QSet<QString> &uuids = m_written[written.first().tableName()];
    for (const T &entity : written)
        uuids.insert(entity.uuidValue());
}

inline void EntitiesUpdater::noteWritten(const QString &table, const QStringList &uuids)
{
    if (uuids.isEmpty())
        return;
    QSet<QString> &written = m_written[table];
    written.reserve(written.size() + uuids.size());
    for (const QString &uuid : uuids)
        written.insert(uuid);
}

template <typename T>
QList<T> EntitiesUpdater::write(const QList<T> &entities, const char *op)
{
    return write(entities, op, entities.size() < 2);
}

template <typename T>
QList<T> EntitiesUpdater::write(const QList<T> &entities, const char *op, bool onlyRecord)
{
    QList<T> written;
    inTransaction([&] {
        try {
            EntityRepo::insertAsGivenSync(entities);
            written = entities;
            return;
        } catch (const DBException &e) {
            if (!isRowRefusal(e))
                throw;
            if (onlyRecord) {
                logRowError(op, entities.first().tableName(), entities.first().uuidValue(), e.text(), e.description());
                return;
            }
        }
        // A refused single row undoes only itself; the rows around it stay.
        // Any other failure (a busy or broken database) fails the whole pass.
        for (const T &entity : entities) {
            try {
                EntityRepo::insertAsGiven(entity).waitForFinished();
                written << entity;
            } catch (const DBException &e) {
                if (!isRowRefusal(e))
                    throw;
                logRowError(op, entity.tableName(), entity.uuidValue(), e.text(), e.description());
            }
        }
    });
    return written;
}
