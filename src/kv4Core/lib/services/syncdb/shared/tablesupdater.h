#pragma once

#include "services/syncdb/shared/replacedchange.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

class AppEnv;
class LogicService;
class OrderMoneyMerge;
class QJsonValue;
class QSqlDatabase;
class QVariant;

// Writes whole sets of rows of replicated tables, received as JSON, into the
// point database on the calling thread's own connection, one transaction per
// table. The versioned tables (VersionOrder::applies) keep a stored row unless
// the incoming one is a later version by VersionOrder (an equal version changes
// nothing), and a row of a record removed here no newer than its removal is
// passed over (RemovalMarks); every other table takes the incoming row,
// replacing the stored row with the same key. Columns come from the local table: a key
// the local table lacks is ignored, a local column the row lacks is written
// as NULL. Every value is bound, never spliced into the statement.
//
// The rows of the order tables (OrderMoneyMerge::covers) are merged through
// an OrderMoneyMerge: each record's two versions are joined, every record a
// row names is noted, and the caller settles the orders (OrderMoneyMerge::
// settle) before its work counts as done.
class TablesUpdater
{
public:
    // A peer's initial load: `env` may be null (what the settle writes is
    // not journalled then), as may `logic`.
    explicit TablesUpdater(AppEnv *env = nullptr, LogicService *logic = nullptr);
    ~TablesUpdater();
    TablesUpdater(TablesUpdater &&) noexcept;
    TablesUpdater &operator=(TablesUpdater &&) noexcept;

    // Writes the rows of one table that may be replicated whole; a name the
    // catalogue does not serve in initDB is refused and logged, and nothing is written.
    // Throws the AppException of a failed write after logging it and rolling
    // the table back. The order tables are written together with the settle
    // of their orders, in one transaction: see updateOrderTables.
    void updateTable(const QString &table, const QJsonArray &rows) const;
    // Writes the order tables of a load (table -> rows; other tables are
    // left to updateTable) in one transaction with the settle of every order
    // they name. Runs on a pool thread, never the main one: the settle
    // journals on the calling thread's connection, inside the transaction.
    // Throws the AppException of a failed write after logging it: nothing of
    // them is written then.
    void updateOrderTables(const QJsonObject &tables) const;

    // How rows meet the changes of this terminal that the `sync` journal still
    // holds unsent (not confirmed by the back office).
    enum class Unconfirmed {
        Ignore,
        // An incoming row replaces a record with unsent changes only when it is
        // a later version than the stored record and not older than the newest
        // of them; those changes are then marked superseded, never to be sent.
        // An older row or the same version (the back office's echo of this
        // terminal's own changes) is passed over.
        KeepNewer,
    };

    // Writes `rows` into `table` in one immediate transaction. Nothing happens
    // for an empty array or a table the local database does not have. Throws
    // DBException (nothing of the table written) when a statement fails.
    // `table` must come from the caller's own fixed list of names. Returns
    // how many journal rows were marked superseded; each record whose
    // changes were is appended to `replaced`, when given, and logged with the
    // fields of its rows.
    // `money` joins and notes the rows of the order tables; it is required
    // for them (a write of theirs without one throws, writing nothing) and
    // not used for the other tables.
    static int writeRows(const QString &table, const QJsonArray &rows, Unconfirmed unconfirmed, OrderMoneyMerge *money,
                         QList<ReplacedChange> *replaced = nullptr);
    // The same inside the caller's transaction on `db`.
    static int writeRowsIn(const QSqlDatabase &db, const QString &table, const QJsonArray &rows, Unconfirmed unconfirmed,
                           OrderMoneyMerge *money, QList<ReplacedChange> *replaced = nullptr);

    // The column names of a local table in table order; empty when it does not exist.
    static QStringList tableColumns(const QString &table);
    // The statement that writes one row of `table` with one bound value per column.
    static QString insertStatement(const QString &table, const QStringList &columns);
    // A JSON value as bound: text, a whole number as a 64-bit integer (exactly
    // as sent, past 2^53 too), any other
    // number as a double (full precision), true/false as 1/0, null or missing as
    // NULL, an array or object as its compact JSON text.
    static QVariant boundValue(const QJsonValue &value);

private:
    std::unique_ptr<OrderMoneyMerge> m_money;
};
