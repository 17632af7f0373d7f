#pragma once

#include "appcore/appenv.h"
#include "futurewait.h"
#include "boardseed.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThreadPool>

// A migrated point database with an open general shift (also the
// environment's current one), an environment and a seed writer: what the
// order board's models need to run for real.
struct BoardFixture
{
    TestDatabase db;
    AppEnv env;
    BoardSeed seed{db.service().database()};
    Shift shift;

    BoardFixture()
    {
        db.migrate();
        shift = seed.generalShift();
        env.generalShift.set(shift);
    }

    void terminal(const QJsonObject &json) { env.terminalConfig.set(TermianlConfig(json)); }

    // An order (of the fixture's shift unless `row` names one) with one receipt
    // and one item per status given.
    QString orderWithItems(const QString &number, const QStringList &statuses, BoardSeed::OrderRow row = {})
    {
        row.shiftUuid = row.shiftUuid.isEmpty() ? shift.uuidValue() : row.shiftUuid;
        row.number = number;
        const QString order = seed.order(row);
        const QString receipt = seed.receipt(order);
        for (const QString &status : statuses)
            seed.item(receipt, {.status = status});
        return order;
    }

    // Every row of a statement, each as the names and texts of all its columns
    // in order; a failure as one line that says so.
    static QStringList allRows(const QString &sql, const QVariantList &binds)
    {
        QSqlQuery query(QSqlDatabase::database());
        query.prepare(sql);
        for (const QVariant &bind : binds)
            query.addBindValue(bind);
        if (!query.exec())
            return {QStringLiteral("failed: ") + query.lastError().text()};
        QStringList rows;
        while (query.next()) {
            QStringList columns;
            for (int c = 0; c < query.record().count(); ++c) {
                const QVariant v = query.value(c);
                columns << query.record().fieldName(c) + QLatin1Char('=')
                               + (v.isNull() ? QStringLiteral("NULL") : v.toString());
            }
            rows << columns.join(QLatin1Char('|'));
        }
        return rows;
    }

    // The steps of the statement's query plan; a failure as one step that says so.
    static QStringList plan(const std::pair<QString, QVariantList> &statement)
    {
        QSqlQuery plan(QSqlDatabase::database());
        plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.first);
        for (const QVariant &bind : statement.second)
            plan.addBindValue(bind);
        if (!plan.exec())
            return {QStringLiteral("no plan: ") + plan.lastError().text()};
        QStringList steps;
        while (plan.next())
            steps << plan.value(3).toString();
        return steps;
    }

    // The steps of the statement's query plan that read one of the board's
    // tables (orders, receipts, items, recipe changes, tables, halls) whole,
    // or through an index SQLite has to build for the one run: each grows
    // with the whole table instead of with one order's rows.
    static QStringList fullReads(const std::pair<QString, QVariantList> &statement)
    {
        static const QRegularExpression wide(
            QStringLiteral("^(SCAN (o|r|ri|o2|r2|ri2|rir|t|h)\\b|.*AUTOMATIC.*\\b(o|r|ri|o2|r2|ri2|rir|t|h)\\b)"));
        const QStringList steps = plan(statement);
        if (!steps.isEmpty() && steps.first().startsWith(QLatin1String("no plan: ")))
            return steps;
        QStringList wideSteps;
        for (const QString &detail : steps) {
            if (wide.match(detail).hasMatch())
                wideSteps << detail;
        }
        return wideSteps;
    }

    // Lets every query under way finish, its rows reach the models and the
    // deletions they scheduled happen.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone();
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
