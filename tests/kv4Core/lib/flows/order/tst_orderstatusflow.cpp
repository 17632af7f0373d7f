#include "appcore/appenv.h"
#include "flowbench.h"
#include "logcapture.h"
#include "testcaseregistry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

Order storedOrder(const QString &uuid, const QString &status)
{
    Order order;
    order.setUuid(uuid);
    order.setCreatedAt(1700000000);
    order.setUpdatedAt(1700000001);
    order.number = QStringLiteral("17");
    order.comment = QStringLiteral("у окна");
    order.status = status;
    order.table_uuid = QStringLiteral("table-1");
    order.number_guests = 2;
    return order;
}

QStringList keysOf(const QJsonObject &body)
{
    QStringList keys = body.keys();
    keys.sort();
    return keys;
}

} // namespace

class TestOrderStatusFlow : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    FlowBench::Outcome changeStatus(const QJsonObject &args)
    {
        return m_bench->dispatch(QStringLiteral("order_status"), args);
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        m_bench->store(storedOrder(QStringLiteral("o-1"), QStringLiteral("created")));
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // The packing step: the row gets the status and a new update time, the
    // rest as stored; one journal row with exactly the changed fields; the
    // table and the journal row are announced; the answer is the empty list.
    void changesStatusAndJournalsIt()
    {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const int unsentBefore = m_bench->env().syncModel.rowCount();
        const FlowBench::Outcome outcome =
            changeStatus({{"uuid", "o-1"}, {"statusName", "packaged"}});
        QVERIFY(outcome.ok);
        QVERIFY(outcome.values.isEmpty());

        QCOMPARE(m_bench->scalar("SELECT status FROM `order` WHERE uuid = 'o-1'").toString(), "packaged");
        const qint64 updatedAt = m_bench->scalar("SELECT updated_at FROM `order` WHERE uuid = 'o-1'").toLongLong();
        QVERIFY(updatedAt >= before);
        QCOMPARE(m_bench->scalar("SELECT comment FROM `order` WHERE uuid = 'o-1'").toString(), "у окна");
        QCOMPARE(m_bench->scalar("SELECT number_guests FROM `order` WHERE uuid = 'o-1'").toInt(), 2);
        QCOMPARE(m_bench->scalar("SELECT created_at FROM `order` WHERE uuid = 'o-1'").toLongLong(), 1700000000);

        const QList<Sync> rows = m_bench->journal("o-1");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name, "order");
        QVERIFY(!rows.first().is_sync);
        // An order travels whole: every stored field of the record.
        QCOMPARE(keysOf(rows.first().body), QStringList({"client_uuid", "closed_at", "comment", "created_at", "created_by", "deleted_at", "discount_base_percent", "discount_base_sum", "discount_id", "discount_rule_at", "discount_typed_sum", "id", "is_closed", "is_delivery", "is_paid", "is_printed_predcheck", "is_shipped", "number", "number_guests", "shift_uuid", "source", "source_type", "status", "table_uuid", "updated_at", "uuid"}));
        QCOMPARE(rows.first().body.value("status").toString(), "packaged");
        QCOMPARE(rows.first().body.value("updated_at").toInteger(), updatedAt);

        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"order"}}));
        // The order's own row is named first, so the board can show it at once.
        QCOMPARE(m_bench->rowsChanged, QList<FlowBench::RowsChanged>({{"order", {"o-1"}, 0}}));
        QCOMPARE(m_bench->inserted.size(), 1);
        QCOMPARE(m_bench->inserted.first().first().uuid, rows.first().uuid);
        QCOMPARE(m_bench->env().syncModel.rowCount(), unsentBefore + 1);
    }

    // A request that names no order, no status or a shown status that
    // is no text is refused whole ("Неверные данные" and the key): the order
    // keeps its status and nothing is journalled.
    void refusedRequestsWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty uuid") << QByteArray(R"({"uuid":"","statusName":"given"})") << "uuid";
        QTest::newRow("no uuid") << QByteArray(R"({"statusName":"given"})") << "uuid";
        QTest::newRow("uuid as number") << QByteArray(R"({"uuid":1,"statusName":"given"})") << "uuid";
        QTest::newRow("no status") << QByteArray(R"({"uuid":"o-1"})") << "statusName";
        QTest::newRow("empty status") << QByteArray(R"({"uuid":"o-1","statusName":""})") << "statusName";
        QTest::newRow("null status") << QByteArray(R"({"uuid":"o-1","statusName":null})") << "statusName";
        QTest::newRow("status as number") << QByteArray(R"({"uuid":"o-1","statusName":12})") << "statusName";
        QTest::newRow("status as list") << QByteArray(R"({"uuid":"o-1","statusName":["given"]})") << "statusName";
        QTest::newRow("shown as number")
            << QByteArray(R"({"uuid":"o-1","statusName":"given","expectedStatus":3})") << "expectedStatus";
        QTest::newRow("shown as null")
            << QByteArray(R"({"uuid":"o-1","statusName":"given","expectedStatus":null})") << "expectedStatus";
    }
    void refusedRequestsWriteNothing()
    {
        QFETCH(QByteArray, args);
        QFETCH(QString, key);
        const QVariant before = m_bench->scalar("SELECT status FROM `order` WHERE uuid = 'o-1'");
        const FlowBench::Outcome outcome = changeStatus(QJsonDocument::fromJson(args).object());
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Неверные данные");
        QCOMPARE(outcome.description, key);
        QCOMPARE(m_bench->scalar("SELECT status FROM `order` WHERE uuid = 'o-1'"), before);
        QCOMPARE(m_bench->journalCount(), 0);
    }

    void unknownOrderWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("args");
        QTest::newRow("unknown uuid") << QByteArray(R"({"uuid":"nope","statusName":"given"})");
        QTest::newRow("quote in uuid") << QByteArray("{\"uuid\":\"o-1' OR '1'='1\",\"statusName\":\"given\"}");
    }
    void unknownOrderWritesNothing()
    {
        QFETCH(QByteArray, args);
        LogCapture log;
        const FlowBench::Outcome outcome = changeStatus(QJsonDocument::fromJson(args).object());
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Неудалось найти заказ");
        QCOMPARE(outcome.description, QString());

        const auto lines = log.matching("[FLOW][ORDERSTATUS]");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().message, R"([FLOW][ORDERSTATUS] status=error msg="Неудалось найти заказ" desc="")");
        QCOMPARE(lines.first().level, int(LogCritical));
        QCOMPARE(lines.first().function, "OrderStatusFlow::run::<lambda_4>::operator ()");

        QCOMPARE(m_bench->scalar("SELECT status FROM `order` WHERE uuid = 'o-1'").toString(), "created");
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM `order`").toInt(), 1);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QVERIFY(m_bench->rowsChanged.isEmpty());
        QVERIFY(m_bench->inserted.isEmpty());
    }

    // A removed order is refused with the flow's text, with or without a shown
    // status: its row, its journal and the board stay as they were.
    void removedOrderIsRefused_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("plain") << QJsonObject{{"uuid", "o-2"}, {"statusName", "given"}};
        QTest::newRow("shown as stored")
            << QJsonObject{{"uuid", "o-2"}, {"statusName", "given"}, {"expectedStatus", "packaged"}};
    }
    void removedOrderIsRefused()
    {
        QFETCH(QJsonObject, args);
        Order order = storedOrder("o-2", "packaged");
        order.deleted_at = 1700000050;
        m_bench->store(order);
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = changeStatus(args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Неудалось найти заказ");
        QCOMPARE(m_bench->scalar("SELECT status FROM `order` WHERE uuid = 'o-2'").toString(), "packaged");
        QCOMPARE(m_bench->scalar("SELECT updated_at FROM `order` WHERE uuid = 'o-2'").toLongLong(), 1700000001);
        QCOMPARE(m_bench->scalar("SELECT deleted_at FROM `order` WHERE uuid = 'o-2'").toLongLong(), 1700000050);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->inserted.isEmpty());
        QVERIFY(m_bench->rowsChanged.isEmpty());
    }

    // What is written, by the stored status, the status asked for and the
    // status the caller's card showed: without a shown status the asked one is
    // written whatever is stored (the same status is written again with a new
    // time); with one, only while the stored status
    // is still the shown one. A step that finds another status writes and
    // journals nothing, succeeds and still announces the table.
    void statusValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qlonglong>("deletedAt");
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QJsonValue>("shown");
        QTest::addColumn<QVariant>("column");
        QTest::addColumn<QJsonValue>("journalled");
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("same") << "packaged" << 0LL << QJsonValue("packaged") << none << QVariant("packaged")
                              << QJsonValue("packaged");
        QTest::newRow("backwards without a shown status")
            << "given" << 0LL << QJsonValue("packaged") << none << QVariant("packaged") << QJsonValue("packaged");
        QTest::newRow("shown as stored") << "packaged" << 0LL << QJsonValue("given") << QJsonValue("packaged")
                                         << QVariant("given") << QJsonValue("given");
        QTest::newRow("shown stale, would go back")
            << "given" << 0LL << QJsonValue("packaged") << QJsonValue("created") << QVariant("given") << none;
        QTest::newRow("shown stale, second press")
            << "packaged" << 0LL << QJsonValue("packaged") << QJsonValue("created") << QVariant("packaged") << none;
    }
    void statusValues()
    {
        QFETCH(QString, stored);
        QFETCH(qlonglong, deletedAt);
        QFETCH(QJsonValue, status);
        QFETCH(QJsonValue, shown);
        QFETCH(QVariant, column);
        QFETCH(QJsonValue, journalled);
        Order order = storedOrder("o-2", stored);
        order.deleted_at = deletedAt;
        m_bench->store(order);
        m_bench->clearSeen();
        QJsonObject args{{"uuid", "o-2"}};
        if (!status.isUndefined())
            args.insert("statusName", status);
        if (!shown.isUndefined())
            args.insert("expectedStatus", shown);

        const FlowBench::Outcome outcome = changeStatus(args);
        QVERIFY(outcome.ok);
        QVERIFY(outcome.values.isEmpty());
        const QVariant value = m_bench->scalar("SELECT status FROM `order` WHERE uuid = 'o-2'");
        QCOMPARE(value.isNull(), column.isNull());
        if (!column.isNull())
            QCOMPARE(value.toString(), column.toString());
        const bool written = !journalled.isUndefined();
        const qint64 updatedAt = m_bench->scalar("SELECT updated_at FROM `order` WHERE uuid = 'o-2'").toLongLong();
        QCOMPARE(updatedAt > 1700000001, written);
        QCOMPARE(m_bench->scalar("SELECT deleted_at FROM `order` WHERE uuid = 'o-2'").toLongLong(), deletedAt);
        const QList<Sync> rows = m_bench->journal("o-2");
        QCOMPARE(rows.size(), written ? 1 : 0);
        if (written)
            QCOMPARE(rows.first().body.value("status"), journalled);
        QCOMPARE(m_bench->inserted.size(), written ? 1 : 0);
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"order"}}));
        // A stale step names the order too: its card is brought up to what is stored.
        QCOMPARE(m_bench->rowsChanged, QList<FlowBench::RowsChanged>({{"order", {"o-2"}, 0}}));
    }

    // The journal refuses its row (a fault between the two writes): the order
    // row is taken back with it, nothing is announced or counted, and the
    // caller learns of the failure.
    void failedJournalLeavesNoChange()
    {
        m_bench->exec("CREATE TRIGGER refuse_journal BEFORE INSERT ON sync "
                      "BEGIN SELECT RAISE(ABORT, 'journal refused'); END");
        LogCapture log;
        const FlowBench::Outcome outcome =
            changeStatus({{"uuid", "o-1"}, {"statusName", "packaged"}, {"expectedStatus", "created"}});
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.description.contains("journal refused"), qPrintable(outcome.description));
        QCOMPARE(log.matching("[FLOW][ORDERSTATUS] status=error").size(), 1);
        QCOMPARE(m_bench->scalar("SELECT status FROM `order` WHERE uuid = 'o-1'").toString(), "created");
        QCOMPARE(m_bench->scalar("SELECT updated_at FROM `order` WHERE uuid = 'o-1'").toLongLong(), 1700000001);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QVERIFY(m_bench->rowsChanged.isEmpty());
        QVERIFY(m_bench->inserted.isEmpty());
        QCOMPARE(m_bench->env().syncModel.rowCount(), 0);
    }

    // Presses on the cards of two terminals at once, each moving on from what
    // its card showed: "created" to "packaged" and "packaged" to "given".
    // Whatever order they run in, the order only moves forwards: the journal
    // holds a forward run of steps and the row holds the last of them.
    void concurrentChangesOfOneOrder_data()
    {
        QTest::addColumn<int>("round");
        for (int round = 0; round < 5; ++round)
            QTest::addRow("round %d", round) << round;
    }
    void concurrentChangesOfOneOrder()
    {
        QFuture<FlowResult> first = m_bench->start(
            "order_status", {{"uuid", "o-1"}, {"statusName", "packaged"}, {"expectedStatus", "created"}});
        QFuture<FlowResult> second = m_bench->start(
            "order_status", {{"uuid", "o-1"}, {"statusName", "given"}, {"expectedStatus", "packaged"}});
        QFuture<FlowResult> repeated = m_bench->start(
            "order_status", {{"uuid", "o-1"}, {"statusName", "packaged"}, {"expectedStatus", "created"}});
        for (QFuture<FlowResult> *press : {&first, &second, &repeated}) {
            const FlowBench::Outcome outcome = FlowBench::await(*press);
            QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        }
        QStringList journalled;
        for (const Sync &row : m_bench->journal("o-1"))
            journalled << row.body.value("status").toString();
        QVERIFY2(journalled == QStringList({"packaged"}) || journalled == QStringList({"packaged", "given"}),
                 qPrintable(journalled.join(',')));
        QCOMPARE(m_bench->scalar("SELECT status FROM `order` WHERE uuid = 'o-1'").toString(), journalled.last());
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM `order`").toInt(), 1);
        QCOMPARE(m_bench->scalar("SELECT comment FROM `order` WHERE uuid = 'o-1'").toString(), "у окна");
        QCOMPARE(m_bench->inserted.size(), journalled.size());
        QCOMPARE(m_bench->tablesChanged.size(), 3);
    }
};

KV_TEST_GUILESS_MAIN(TestOrderStatusFlow)
#include "tst_orderstatusflow.moc"
