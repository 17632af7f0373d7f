/*
 * Checks how a "receipt_item_status" request moves receipt lines from pending to preparing to
 * ready, and what is written along with the move: a time record in receipt_item_status_at, journal
 * rows and one announcement. Whether matching lines of the receipt move too depends on the
 * terminal's grouping setting and on the menu position, which disableGrouping() and storeMenu()
 * arrange before advance() sends the request. The remaining tests break a run on purpose and check
 * that rows, journal, announcements and the sync model show no trace of it.
 */
#include "appcore/appenv.h"
#include "entities/menu.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "logcapture.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QTest>

using namespace FlowRecords;

// Each test starts from the single line i-1 of receipt r-1. init() neither opens a shift nor
// selects an order, since the request itself names the receipt.
class TestReceiptItemStatusFlow : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // No target status is sent; the flow works out the next step from the stored one, so three
    // calls in a row on i-1 give preparing, ready and ready again. The default menu id 7 is the
    // position that storeMenu() inserts.
    FlowBench::Outcome advance(const QString &uuid, int menuId = 7, const QString &receiptUuid = "r-1")
    {
        return m_bench->dispatch("receipt_item_status",
                                 {{"uuid", uuid}, {"receipt_uuid", receiptUuid}, {"menu_id", menuId}});
    }
    QString status(const QString &uuid)
    {
        return m_bench->scalar("SELECT status FROM receipt_item WHERE uuid = ?", {uuid}).toString();
    }
    // Menu position 7 sells a simple article; its flags and codes as given.
    void storeMenu(bool bulk, const QString &saleSpecification, const QString &systemCode)
    {
        // Payment object 4 and article 9 go in before menu row 7, which refers to both. The three
        // arguments end up in three tables: the code here, the specification in nomenclature and
        // the bulk flag in menu.
        m_bench->exec("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (4, ?, 'x')", {systemCode});
        m_bench->exec("INSERT INTO nomenclature (id, uuid, name, sale_specification, created_at, updated_at) "
                      "VALUES (9, 'n-9', 'n', ?, 0, 0)",
                      {saleSpecification});
        m_bench->exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                      "nomenclature_id, kkt_payment_object_id, created_at, updated_at) "
                      "VALUES (7, 'm-7', 'm', 100, ?, 1, 0, 0, 9, 4, 0, 0)",
                      {int(bulk)});
    }
    // The configuration is read, altered and set back as a whole, so its other fields keep their
    // values. Grouping is on unless this is called: groupMovesMatchingItems() relies on that
    // without switching it on.
    void disableGrouping()
    {
        TermianlConfig config = m_bench->env().terminalConfig.get();
        config.is_group_receipt_item = false;
        m_bench->env().terminalConfig.set(config);
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        m_bench->store(order("o-1"));
        m_bench->store(receipt("r-1", "o-1"));
        m_bench->store(item("i-1", "r-1"));
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // pending → preparing → ready on one item: the step into "preparing"
    // creates its status-time record; the step into "ready" completes that
    // record with the second it became ready.
    void recordsPreparingAndReadyTimes()
    {
        // No menu position is stored in this test; with grouping off the line moves by itself.
        disableGrouping();
        // The clock is read before and after the request and the stored time must lie between the
        // two, since the second may change while the request runs.
        const qint64 beforePreparing = QDateTime::currentSecsSinceEpoch();
        QVERIFY(advance("i-1").ok);
        QCOMPARE(status("i-1"), "preparing");
        const qint64 preparing = m_bench->scalar("SELECT preparing_at FROM receipt_item_status_at").toLongLong();
        QVERIFY(preparing >= beforePreparing && preparing <= QDateTime::currentSecsSinceEpoch());
        const QString recordUuid =
            m_bench->scalar("SELECT uuid FROM receipt_item_status_at WHERE receipt_item_uuid = 'i-1'").toString();
        // 36 characters is a UUID with hyphens and without braces.
        QCOMPARE(recordUuid.size(), 36);
        // Creation, update and preparing time of the record must be the same second, so a single
        // reading of the clock has to serve all three.
        for (const char *column : {"created_at", "updated_at"})
            QCOMPARE(m_bench->scalar(QStringLiteral("SELECT %1 FROM receipt_item_status_at").arg(column)).toLongLong(),
                     preparing);
        QCOMPARE(m_bench->scalar("SELECT created_by FROM receipt_item_status_at").toInt(), 3);
        QCOMPARE(m_bench->journal(recordUuid).size(), 1);
        QCOMPARE(m_bench->journal("i-1").first().body.value("status").toString(), "preparing");
        // The line and its time record are announced together, in one set.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"receipt_item", "receipt_item_status_at"}}));

        const qint64 beforeReady = QDateTime::currentSecsSinceEpoch();
        QVERIFY(advance("i-1").ok);
        QCOMPARE(status("i-1"), "ready");
        const qint64 readyAt = m_bench->scalar("SELECT updated_at FROM receipt_item WHERE uuid = 'i-1'").toLongLong();
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM receipt_item_status_at").toInt(), 1);
        // The second it became ready; the line's own version is later than
        // its "preparing" one, in the same second too.
        const qint64 ready = m_bench->scalar("SELECT ready_at FROM receipt_item_status_at").toLongLong();
        QVERIFY(ready >= beforeReady && ready <= QDateTime::currentSecsSinceEpoch());
        // Strictly greater even within one second, so the line's updated_at may run ahead of the
        // clock. If both steps fall in second 100, ready_at is 100 while updated_at must be at
        // least 101. That is why only ready_at is held against the clock above.
        QVERIFY(readyAt > m_bench->journal("i-1").first().body.value("updated_at").toInteger());
        // Completing the record must leave its first time as it was.
        QCOMPARE(m_bench->scalar("SELECT preparing_at FROM receipt_item_status_at").toLongLong(), preparing);
        const QList<Sync> recordRows = m_bench->journal(recordUuid);
        // One record but two journal rows: its creation and its completion.
        QCOMPARE(recordRows.size(), 2);
        QCOMPARE(recordRows.last().body.value("ready_at").toInteger(), ready);

        // A ready item stays ready: nothing is written or journalled again.
        QVERIFY(advance("i-1").ok);
        QCOMPARE(status("i-1"), "ready");
        // An unchanged version shows that the line was not even rewritten with the same status.
        QCOMPARE(m_bench->scalar("SELECT updated_at FROM receipt_item WHERE uuid = 'i-1'").toLongLong(), readyAt);
        QCOMPARE(m_bench->journal(recordUuid).size(), 2);
        QCOMPARE(m_bench->journal("i-1").size(), 2);
    }

    // Grouping on and a simple article: the receipt's live items of the
    // argument's menu position with the target's status move together.
    void groupMovesMatchingItems()
    {
        storeMenu(false, "simple", "1");
        ReceiptItem deleted = item("i-del", "r-1");
        deleted.deleted_at = Past;
        // i-2 and i-3 match the target. Each other line differs from it in one respect: i-prep in
        // status, i-8 in menu position, i-del in being deleted.
        m_bench->store(QList<ReceiptItem>{item("i-2", "r-1"), item("i-3", "r-1"), item("i-prep", "r-1", "preparing"),
                                          item("i-8", "r-1", "pending", 8), deleted});
        QVERIFY(advance("i-1").ok);
        // i-prep is in the list because it was preparing from the start; had it moved with the
        // group, it would be ready and missing here.
        QCOMPARE(m_bench->column("SELECT uuid FROM receipt_item WHERE status = 'preparing' ORDER BY uuid"),
                 QVariantList({"i-1", "i-2", "i-3", "i-prep"}));
        QCOMPARE(status("i-8"), "pending");
        QCOMPARE(status("i-del"), "pending");
        // i-1, i-2 and i-3. i-prep did not move, so it gets no time record.
        QCOMPARE(m_bench->scalar("SELECT COUNT(DISTINCT receipt_item_uuid) FROM receipt_item_status_at").toInt(), 3);
    }

    // The items' journal rows are refused, the last write of a run (a fault
    // after the items, their status-time records and the records' journal
    // rows were written): nothing of the run remains and nothing is announced.
    void failedJournalLeavesNoChange_data()
    {
        QTest::addColumn<bool>("grouping");
        QTest::newRow("single") << false;
        QTest::newRow("group") << true;
    }
    void failedJournalLeavesNoChange()
    {
        QFETCH(bool, grouping);
        storeMenu(false, "simple", "1");
        m_bench->store(item("i-2", "r-1"));
        if (!grouping)
            disableGrouping();
        // The trigger refuses journal rows named 'receipt_item' and lets others through, so the
        // failure comes after other writes have succeeded. In SQLite, RAISE(ABORT) undoes the
        // failing statement but leaves the transaction open; the earlier writes disappear only if
        // the flow rolls back.
        m_bench->exec("CREATE TRIGGER refuse_journal BEFORE INSERT ON sync WHEN NEW.name = 'receipt_item' "
                      "BEGIN SELECT RAISE(ABORT, 'journal refused'); END");
        const FlowBench::Outcome outcome = advance("i-1");
        QVERIFY(!outcome.ok);
        QCOMPARE(m_bench->column("SELECT status FROM receipt_item ORDER BY uuid"), QVariantList({"pending", "pending"}));
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM receipt_item_status_at").toInt(), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QVERIFY(m_bench->inserted.isEmpty());
        // The sync model lives in memory, where a database rollback does not reach, so it is
        // checked separately.
        QCOMPARE(m_bench->env().syncModel.rowCount(), 0);
    }

    // What moves alone even with grouping on.
    void individualArticlesMoveAlone_data()
    {
        QTest::addColumn<bool>("bulk");
        QTest::addColumn<QString>("saleSpecification");
        QTest::addColumn<QString>("systemCode");
        QTest::addColumn<bool>("recipeChange");
        // Each row departs in one value from the setup that groups (not bulk, "simple", "1", no
        // recipe change), which shows that any one of these is enough to keep the line alone.
        QTest::newRow("bulk") << true << "simple" << "1" << false;
        QTest::newRow("keg") << false << "keg_alcohol" << "1" << false;
        QTest::newRow("code 31") << false << "simple" << "31" << false;
        QTest::newRow("code 33") << false << "simple" << "33" << false;
        QTest::newRow("recipe change") << false << "simple" << "1" << true;
    }
    void individualArticlesMoveAlone()
    {
        QFETCH(bool, bulk);
        QFETCH(QString, saleSpecification);
        QFETCH(QString, systemCode);
        QFETCH(bool, recipeChange);
        storeMenu(bulk, saleSpecification, systemCode);
        // Stored again under the uuid that init() used, this time with the recipe flag of the data
        // row.
        ReceiptItem target = item("i-1", "r-1");
        target.is_recipe_change = recipeChange;
        m_bench->store(QList<ReceiptItem>{target, item("i-2", "r-1")});
        QVERIFY(advance("i-1").ok);
        QCOMPARE(status("i-1"), "preparing");
        // i-2 shares the receipt, position and status of i-1 and would move along if the lines
        // were grouped.
        QCOMPARE(status("i-2"), "pending");
    }

    // An unknown item cannot be written; the answer is the error text alone.
    void unknownItemFails()
    {
        // Capturing starts before the request so that the record of its failure is caught.
        LogCapture log;
        const FlowBench::Outcome outcome = advance("nope");
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.message.isEmpty());
        QCOMPARE(outcome.description, QString());
        // The line from init() is still the sole one: advancing an unknown uuid must not insert a
        // row for it.
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM receipt_item").toInt(), 1);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        const auto lines = log.matching("[FLOW][RECEIPTITEMSTATUS] status=error");
        // The failure is logged once, at critical level.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, int(LogCritical));
    }
};

KV_TEST_GUILESS_MAIN(TestReceiptItemStatusFlow)
#include "tst_receiptitemstatusflow.moc"
