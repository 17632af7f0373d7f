#pragma once

#include "futurewait.h"
#include "testdatabase.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

// Runs the statements on the database's main-thread connection, in order;
// the first failing statement with its error, or an empty text.
QString execAll(TestDatabase &db, const QStringList &statements);
// The values of `role` in the model's rows, in row order, as texts joined by ",".
QString roleColumn(const QAbstractItemModel &model, int role = 257);
// The values of `column` that `table` holds, ascending, joined by ",".
QString storedColumn(const TestDatabase &db, const QString &table, const QString &column = QStringLiteral("id"));

// One table list model over a fresh, migrated point database that holds `rows`
// (plain INSERT statements), for the checks every such model shares.
template <typename Model>
class ListModelCase
{
public:
    explicit ListModelCase(const QStringList &rows = {})
    {
        db.migrate();
        error = execAll(db, rows);
    }

    // Reloads the model; the number of resets the reload signalled.
    qsizetype reload()
    {
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        awaitFuture(model.update());
        return resets.size();
    }
    // The ids (or another role) the model lists, in row order.
    QString listed(int role = 257) const { return roleColumn(model, role); }
    // Purges with a day count the model does not use; the ids `table` keeps.
    QString purge(const QString &table, const QString &column = QStringLiteral("id"))
    {
        awaitFuture(model.removeOldEntity(30));
        return storedColumn(db, table, column);
    }

    TestDatabase db;
    Model model;
    // The first failed statement of `rows`; empty when all ran.
    QString error;
};

// The columns of a table of load cases: "rows" (INSERT statements) and
// "listed" (the ids the model lists, in row order, joined by ",").
void addLoadColumns();
// The columns of a table of purge cases: "rows" and "kept" (the ids the table
// keeps after the purge, ascending, joined by ",").
void addPurgeColumns();

// One load case: a reload signals one reset and lists the expected rows.
template <typename Model>
void checkLoad()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, listed);
    ListModelCase<Model> c(rows);
    QCOMPARE(c.error, QString());
    QCOMPARE(c.reload(), qsizetype(1));
    QCOMPARE(c.listed(), listed);
}

// One purge case on `table`: the table keeps the expected rows and the list,
// not reloaded, keeps its rows.
template <typename Model>
void checkPurge(const QString &table)
{
    QFETCH(QStringList, rows);
    QFETCH(QString, kept);
    ListModelCase<Model> c(rows);
    QCOMPARE(c.error, QString());
    c.reload();
    const int listed = c.model.rowCount();
    QCOMPARE(c.purge(table), kept);
    QCOMPARE(c.model.rowCount(), listed);
}
