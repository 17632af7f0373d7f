#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "futurewait.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "shiftseed.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>
#include <QThreadPool>

using namespace FlowRecords;
using namespace ShiftSeed;

// The change sets of other terminals on the master, beside the master's own
// flows: a set is stored and journalled for the back office whole, in its
// place among the local writes, or refused whole and told so, and then sent
// again; no row the master confirmed is missing.
class TestIncomingChanges : public QObject
{
    Q_OBJECT
private:
    static constexpr int Passes = 100;
    static constexpr int RowsPerPass = 50;

    static QJsonObject passRows(int pass, qint64 now)
    {
        QJsonArray rows;
        for (int n = 0; n < RowsPerPass; ++n)
            rows.append(QJsonObject{{"uuid", QStringLiteral("p-%1-%2").arg(pass).arg(n)},
                                    {"status", "created"},
                                    {"shift_uuid", "g-1"},
                                    {"created_at", now},
                                    {"updated_at", now}});
        return {{"order", rows}};
    }

    // A signed-in master with its general shift open and one order of its own selected.
    static void selectLocalOrder(FlowBench &bench)
    {
        signIn(bench, 12);
        openGeneral(bench);
        Order local = order("o-local");
        local.shift_uuid = QStringLiteral("g-1");
        bench.store(local);
        bench.env().selectedOrder.set(local);
    }

private Q_SLOTS:
    void passesBesideLocalFlows()
    {
        FlowBench bench;
        selectLocalOrder(bench);
        // Some passes meet a database error in the middle of their rows.
        bench.exec("CREATE TABLE test_refuse (on_ INTEGER)");
        bench.exec("INSERT INTO test_refuse VALUES (0)");
        bench.exec("CREATE TRIGGER test_refuse_pass BEFORE INSERT ON `order` "
                   "WHEN NEW.uuid LIKE 'p-%-25' AND (SELECT on_ FROM test_refuse) = 1 "
                   "BEGIN SELECT json_extract('not json', '$'); END");

        IncomingChanges changes(&bench.env(), bench.core().logic());
        changes.setJournal(IncomingChanges::backOfficeJournal(&bench.env().syncModel));
        int confirmed = 0;
        int refused = 0;
        int localRuns = 0;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int pass = 0; pass < Passes; ++pass) {
            const QJsonObject rows = passRows(pass, now);
            const bool refuse = pass % 10 == 3;
            bench.exec("UPDATE test_refuse SET on_ = ?", {refuse ? 1 : 0});
            // Local flows commit before, beside and after the pass.
            QList<QFuture<FlowResult>> flows;
            flows << bench.start("change_parameters_order_flow", {{"comment", QStringLiteral("l-%1").arg(pass)}});
            QFuture<void> taken = changes.take(rows);
            flows << bench.start(pass % 2 ? "create_order" : "change_parameters_order_flow",
                                 {{"comment", QStringLiteral("m-%1").arg(pass)}});
            QString failure = failureText(taken);
            for (QFuture<FlowResult> &flow : flows) {
                QVERIFY(FlowBench::await(flow).ok);
                ++localRuns;
            }
            const QVariant stored = bench.scalar("SELECT COUNT(*) FROM `order` WHERE uuid LIKE ?",
                                                 {QStringLiteral("p-%1-%").arg(pass)});
            if (!failure.isEmpty()) {
                // Refused whole: nothing of it stays; the sender sends it again.
                ++refused;
                QCOMPARE(stored.toInt(), 0);
                bench.exec("UPDATE test_refuse SET on_ = 0");
                failure = failureText(changes.take(rows));
            }
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            ++confirmed;
        }
        const int rowsConfirmed = confirmed * RowsPerPass;
        const int storedRows = bench.scalar("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'p-%'").toInt();
        const int journalled =
            bench.scalar("SELECT COUNT(DISTINCT entity_uuid) FROM sync WHERE name = 'order' AND entity_uuid LIKE 'p-%'")
                .toInt();
        const int journalRows = bench.scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid LIKE 'p-%'").toInt();
        qInfo("%d passes of %d rows beside %d local flows: %d refused and sent again, %d rows confirmed, %d stored, "
              "%d journalled (%d journal rows)",
              Passes, RowsPerPass, localRuns, refused, rowsConfirmed, storedRows, journalled, journalRows);
        QCOMPARE(refused, Passes / 10);
        QCOMPARE(storedRows, Passes * RowsPerPass);
        QCOMPARE(journalled, storedRows);
        QCOMPARE(journalRows, storedRows);
    }

    // The count shown follows every commit that changes the journals, a
    // change set's as well as a flow's: the set raced against flows that
    // commit before, beside and after it (or alone), the count shown once
    // every commit of the round is told is the number of rows waiting.
    void theCountShownFollowsEveryCommit()
    {
        FlowBench bench;
        selectLocalOrder(bench);
        IncomingChanges changes(&bench.env(), bench.core().logic());
        changes.setJournal(IncomingChanges::backOfficeJournal(&bench.env().syncModel));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int pass = 0; pass < 40; ++pass) {
            QList<QFuture<FlowResult>> flows;
            if (pass % 3 != 0)
                flows << bench.start("change_parameters_order_flow", {{"comment", QStringLiteral("a-%1").arg(pass)}});
            QFuture<void> taken = changes.take(passRows(pass, now));
            if (pass % 3 == 1)
                flows << bench.start("change_parameters_order_flow", {{"comment", QStringLiteral("b-%1").arg(pass)}});
            const QString failure = failureText(taken);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            for (QFuture<FlowResult> &flow : flows)
                QVERIFY(FlowBench::await(flow).ok);
            QThreadPool::globalInstance()->waitForDone();
            FlowBench::settle();
            const int waiting = bench.scalar("SELECT (SELECT COUNT(*) FROM sync WHERE is_sync IN (0, 3)) + "
                                             "(SELECT COUNT(*) FROM http_sync WHERE is_sync IN (0, 3))")
                                    .toInt();
            QVERIFY(waiting >= (pass + 1) * RowsPerPass);
            QCOMPARE(bench.env().syncModel.rowCount(), waiting);
        }
    }
};

KV_TEST_GUILESS_MAIN(TestIncomingChanges)
#include "tst_incomingchanges.moc"
