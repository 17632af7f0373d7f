#pragma once

#include "appcore/appenv.h"
#include "futurewait.h"
#include "boardseed.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QJsonObject>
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
