/*
 * Drives create_order through a FlowBench: when it refuses, which defaults a new order gets, how
 * its number is derived and what happens when two creations overlap. init() sets user 12 but opens
 * no shift, so a test that expects an order has to open one first. setNumbering() and
 * storeNumbered() prepare the numbering mode and the earlier orders before create() runs the flow.
 * The result is read from the database or from the selected order, since a created order becomes
 * the selected one.
 */
#include "appcore/appenv.h"
#include "selectionreader.h"
#include "flowbench.h"
#include "logcapture.h"
#include "flowrecords.h"
#include "testcaseregistry.h"

#include <QTest>

class TestCreateOrderFlow : public QObject
{
    Q_OBJECT
private:
    // Rebuilt for each data row, so numbering starts with no orders except those the test stores
    // itself.
    std::unique_ptr<FlowBench> m_bench;

    // An empty request is valid: without arguments the flow falls back to its defaults, as
    // createsAndSelects() checks.
    FlowBench::Outcome create(const QJsonObject &args = {})
    {
        return m_bench->dispatch(QStringLiteral("create_order"), args);
    }
    // Replaces the whole point configuration with one holding only this key, so it has to run
    // before create().
    void setNumbering(const QString &mode)
    {
        m_bench->env().pointConfig.set(PointConfig(QJsonObject{{"type_numbering_orders", mode}}));
    }
    // createdAt decides which order counts as the latest for numbering. A deleted order takes the
    // same moment as its deletion time, and 0 marks a live one.
    void storeNumbered(const QString &uuid, const QString &number, qint64 createdAt, const QString &shift,
                       bool deleted = false)
    {
        // The qualifier is needed: inside its own initializer the plain name order already means
        // the local variable.
        Order order = FlowRecords::order(uuid);
        order.number = number;
        order.setCreatedAt(createdAt);
        order.shift_uuid = shift;
        order.deleted_at = deleted ? createdAt : 0;
        m_bench->store(order);
    }
    QString newOrderUuid()
    {
        // The highest rowid belongs to the row inserted last, so this has to be read before the
        // test stores another order.
        return m_bench->scalar("SELECT uuid FROM `order` ORDER BY rowid DESC LIMIT 1").toString();
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        User user;
        user.id = 12;
        m_bench->env().user.set(user);
    }
    void cleanup() { m_bench.reset(); }

    // Without an open general shift nothing is created.
    void refusedWithoutOpenShift_data()
    {
        QTest::addColumn<qint64>("closedAt");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("reason");
        // closedAt is not used in this row, as no shift is opened that could be closed.
        QTest::newRow("never opened") << qint64(0) << false << "Общая смена еще не открыта";
        QTest::newRow("closed") << qint64(1700000100) << true << "Смена закрыта";
    }
    void refusedWithoutOpenShift()
    {
        QFETCH(qint64, closedAt);
        QFETCH(bool, opened);
        QFETCH(QString, reason);
        if (opened) {
            m_bench->openShift();
            m_bench->closeShift(closedAt);
        }
        // Has to exist before create() runs, or the line logged by the refusal would be missed.
        LogCapture log;
        const FlowBench::Outcome outcome = create({{"tableUuid", "t-1"}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Невозможно создать!");
        QCOMPARE(outcome.description, reason);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM `order`").toInt(), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(selectedIn(m_bench->env()).uuid.isEmpty());
        const auto lines = log.matching("[FLOW][CREATEORDER]");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().message,
                 QStringLiteral("[FLOW][CREATEORDER] status=error msg=\"Невозможно создать!\" desc=\"%1\"").arg(reason));
        QCOMPARE(lines.first().level, int(LogWarning));
    }

    // A new order: defaults, the first active status, the current shift and
    // user, one journal row with the fields set, then announced and selected.
    void createsAndSelects()
    {
        m_bench->openShift("shift-9");
        // Only one pick gives "second": taking the first row inserted would give "third", and
        // ignoring is_active would give "first".
        m_bench->exec("INSERT INTO order_status (id, name, is_active) VALUES (3, 'third', 1), (2, 'second', 1), "
                      "(1, 'first', 0)");
        m_bench->clearSeen();
        // A source that is no text refuses the request whole.
        QCOMPARE(create({{"source_type", 5}}).message, "Неверные данные");
        const FlowBench::Outcome outcome = create({});
        QVERIFY(outcome.ok);
        QVERIFY(outcome.values.isEmpty());
        const QString uuid = newOrderUuid();
        // 32 hex digits and 4 hyphens; the form with braces would have 38 characters.
        QCOMPARE(uuid.size(), 36);
        const auto column = [&](const char *name) {
            return m_bench->scalar(QStringLiteral("SELECT %1 FROM `order` WHERE uuid = ?").arg(QLatin1String(name)),
                                   {uuid});
        };
        QCOMPARE(column("status").toString(), "second");
        // Being "1", the number also shows that the request refused above left no numbered order
        // behind.
        QCOMPARE(column("number").toString(), "1");
        QCOMPARE(column("shift_uuid").toString(), "shift-9");
        QVERIFY(column("table_uuid").isNull());
        QCOMPARE(column("source").toString(), "local");
        QCOMPARE(column("source_type").toString(), "self");
        QCOMPARE(column("number_guests").toInt(), 1);
        QCOMPARE(column("created_by").toInt(), 12);
        // Both times come from one moment, so a new order does not look changed after its
        // creation.
        QCOMPARE(column("created_at").toLongLong(), column("updated_at").toLongLong());

        const QList<Sync> rows = m_bench->journal(uuid);
        QCOMPARE(rows.size(), 1);
        QStringList keys = rows.first().body.keys();
        keys.sort();
        // Every stored field of the record, and the guests it set.
        QCOMPARE(keys, QStringList({"client_uuid", "closed_at", "comment", "created_at", "created_by", "deleted_at", "discount_base_percent", "discount_base_sum", "discount_id", "discount_rule_at", "discount_typed_sum", "id", "is_closed", "is_delivery", "is_paid", "is_printed_predcheck", "is_shipped", "number", "number_guests", "shift_uuid", "source", "source_type", "status", "table_uuid", "updated_at", "uuid"}));
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"order"}}));
        QCOMPARE(m_bench->inserted.size(), 1);
        QCOMPARE(selectedIn(m_bench->env()).uuid, uuid);
    }

    void statusWithoutActiveRows()
    {
        m_bench->openShift();
        // No order_status rows are stored in this test, so the status falls back to "created".
        QVERIFY(create({{"tableUuid", "t-1"}, {"source", "kiosk"}, {"source_type", ""}}).ok);
        const QString uuid = newOrderUuid();
        QCOMPARE(m_bench->scalar("SELECT status FROM `order` WHERE uuid = ?", {uuid}).toString(), "created");
        QCOMPARE(m_bench->scalar("SELECT table_uuid FROM `order` WHERE uuid = ?", {uuid}).toString(), "t-1");
        QCOMPARE(m_bench->scalar("SELECT source FROM `order` WHERE uuid = ?", {uuid}).toString(), "kiosk");
        // An empty text is stored as given, not turned into NULL.
        const QVariant sourceType = m_bench->scalar("SELECT source_type FROM `order` WHERE uuid = ?", {uuid});
        // Checked apart from the text, because a NULL column also reads as an empty string and
        // would pass the comparison below.
        QVERIFY(!sourceType.isNull());
        QCOMPARE(sourceType.toString(), QString(""));
    }

    // The new number follows the most recently created numbered order in the
    // scope of the numbering mode.
    void numbering_data()
    {
        QTest::addColumn<QString>("mode");
        // The number of the live order "a", created at 100 in shift-1. Only its digits count:
        // "A-015" is read as 15 and followed by 16.
        QTest::addColumn<QString>("lastLive");
        QTest::addColumn<QString>("expected");
        // Stored besides: a deleted "30" of the shift created after the live
        // one, and a live "40" of another shift created last.
        QTest::newRow("shift without deleted") << "shift_without_deleted" << "A-015" << "16";
        // The deleted "30" counts in this mode and was created at 200, after "a", so the next
        // number is 31.
        QTest::newRow("shift with deleted") << "shift_with_deleted" << "A-015" << "31";
        // Beyond the shift the latest order is "40", created at 300 in shift-2, so 41 follows. It
        // is live, which is why the mode with deleted orders gives the same, and an unknown mode
        // numbers the same way.
        QTest::newRow("point without deleted") << "point_without_deleted" << "A-015" << "41";
        QTest::newRow("point with deleted") << "point_with_deleted" << "A-015" << "41";
        QTest::newRow("unknown mode") << "whatever" << "A-015" << "41";
        // A last number without digits gives nothing to count from, so numbering starts again at
        // 1.
        QTest::newRow("no digits") << "shift_without_deleted" << "без номера" << "1";
        // The loop is not bound to the shift: it follows the "40" of shift-2 and not the "7" of
        // the current one.
        QTest::newRow("loop below 100") << "loop_100_without_deleted" << "7" << "41";
    }
    void numbering()
    {
        QFETCH(QString, mode);
        QFETCH(QString, lastLive);
        QFETCH(QString, expected);
        // The uuid has to match the one given to "a" and "b" below, or the shift modes would find
        // no earlier order.
        m_bench->openShift("shift-1");
        setNumbering(mode);
        storeNumbered("a", lastLive, 100, "shift-1");
        storeNumbered("b", "30", 200, "shift-1", true);
        storeNumbered("c", "40", 300, "shift-2");
        QVERIFY(create().ok);
        QCOMPARE(selectedIn(m_bench->env()).number, expected);
    }

    void loopsAfterHundred_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("expected");
        // 100 itself is still given out; only a last number of 100 or more leads back to 1.
        QTest::newRow("99") << "loop_100_with_deleted" << "99" << "100";
        QTest::newRow("100") << "loop_100_with_deleted" << "100" << "1";
        // A number far past the limit also restarts at 1; it is not reduced modulo 100, which
        // would lead to 51.
        QTest::newRow("250") << "loop_100_without_deleted" << "250" << "1";
        // The limit belongs to the loop modes alone, so here 100 is followed by 101.
        QTest::newRow("100 elsewhere") << "point_without_deleted" << "100" << "101";
    }
    void loopsAfterHundred()
    {
        QFETCH(QString, mode);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        m_bench->openShift();
        setNumbering(mode);
        storeNumbered("a", last, 100, "shift-1");
        QVERIFY(create().ok);
        QCOMPARE(selectedIn(m_bench->env()).number, expected);
    }

    // Two creations started together run on two pool threads; the immediate
    // transactions order them, so the second reads the first one's number.
    void concurrentCreationsNumberInTurn()
    {
        m_bench->openShift();
        QFuture<FlowResult> first = m_bench->start("create_order", {{"tableUuid", "t-1"}});
        // Started before the first is awaited; awaiting in between would run the two one after the
        // other and test nothing about overlap.
        QFuture<FlowResult> second = m_bench->start("create_order", {{"tableUuid", "t-2"}});
        QVERIFY(FlowBench::await(first).ok);
        QVERIFY(FlowBench::await(second).ok);
        // Which creation comes first is not fixed, so the numbers are compared sorted and not tied
        // to t-1 or t-2. If both had looked for the last order before either was stored, "1" would
        // appear twice.
        QVariantList numbers = m_bench->column("SELECT number FROM `order` ORDER BY number");
        QCOMPARE(numbers, QVariantList({"1", "2"}));
        QCOMPARE(m_bench->journalCount(), 2);
    }
};

KV_TEST_GUILESS_MAIN(TestCreateOrderFlow)
#include "tst_createorderflow.moc"
