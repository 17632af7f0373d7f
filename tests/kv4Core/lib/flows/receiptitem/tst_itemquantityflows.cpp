/*
 * Runs the flows that change a receipt line's quantity or price by dispatching them by name with
 * JSON arguments, then compares the outcome's message and description, the database rows, the
 * journal and the announced table sets with expected values. init() gives every run a fresh bench
 * with a user, an open shift and two orders. A test then stores its own lines, dispatches, and
 * reads the rows back by SQL. The bench also records what was journalled and announced, so
 * clearSeen() has to come after the setup and before the dispatch wherever a test expects nothing
 * to be written. Table-driven tests pair a _data() slot with the slot that fetches its columns.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "kegrecords.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QTest>

using namespace FlowRecords;

// "change_receipt_item_bulk_qty", "down_receipt_item_qty", "up_receipt_item_qty" and
// "change_free_price_item" on a real database through the dispatcher: order
// o-1 (selected, open shift) with receipt r-1, order o-2 with r-2 and i-9.
class TestItemQuantityFlows : public QObject
{
    Q_OBJECT
private:
    // Created in init() and dropped in cleanup(), which Qt Test calls around every data row as
    // well as every plain test, so no line, journal row or announcement carries over from one row
    // to the next.
    std::unique_ptr<FlowBench> m_bench;

    // The column name is pasted into the statement because a placeholder can bind a value but not
    // an identifier; it must therefore be a literal from the test, while the uuid is bound. A NULL
    // converts to 0 or to an empty string, which is how callers check that a line is not deleted
    // or has no link.
    QVariant itemColumn(const QString &uuid, const char *name)
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM receipt_item WHERE uuid = ?").arg(QLatin1String(name)),
                               {uuid});
    }
    // Removed lines stay in the table with deleted_at set, so the NULL test is what makes a line
    // count as live. Line i-9 belongs to r-2 and is not counted.
    int liveItems()
    {
        return m_bench->scalar("SELECT COUNT(*) FROM receipt_item WHERE receipt_uuid = 'r-1' AND deleted_at IS NULL")
            .toInt();
    }
    // Callers run clearSeen() after storing their rows and before dispatching, so that what is
    // counted here comes from the flow alone. A failing check returns from this helper only: the
    // test is marked as failed, but the caller goes on with its next line.
    void expectNothingWritten()
    {
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->inserted.isEmpty());
        QVERIFY(m_bench->tablesChanged.isEmpty());
    }
    // Line i-1 of 5 poured from keg k-1 (volume 30, used 20).
    void storePour()
    {
        ReceiptItem line = item("i-1", "r-1");
        line.quantity = 5;
        line.menu_price = 150;
        line.total = 750;
        line.price = 150;
        m_bench->store(line);
        m_bench->store(keg("k-1", 20));
        // The action ties i-1 to the keg, and its 5 is already part of the 20 used. Replacing the
        // line gives that 5 back first, so 30 - 20 + 5 = 15 is the most the new quantity can be.
        m_bench->store(kegAction("a-1", "k-1", "i-1", 5));
    }
    // Fills in what most rows leave out: i-1 when "uuid" is missing or is not a string, and a
    // fixed reason that the tests later look for in the written-off line. "qty" is deliberately
    // passed through as given, so a row without it reaches the flow without it.
    FlowBench::Outcome bulk(QJsonObject args)
    {
        args.insert("uuid", args.value("uuid").toString("i-1"));
        args.insert("reason_uuid", "why");
        return m_bench->dispatch("change_receipt_item_bulk_qty", args);
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        User user;
        user.id = 5;
        // The free-price flow accepts this rights string; freePriceRefusals() replaces it with a
        // different one to be denied access.
        user.access = QString(30, 'a');
        m_bench->env().user.set(user);
        m_bench->openShift();
        m_bench->store(QList<Order>{order("o-1"), order("o-2")});
        m_bench->store(QList<Receipt>{receipt("r-1", "o-1"), receipt("r-2", "o-2")});
        // A line under the order that is not selected. The "another order" rows name it, and
        // queries over all lines have to leave it out.
        m_bench->store(item("i-9", "r-2"));
        m_bench->env().selectedOrder.set(order("o-1"));
        // Has to come last: tests such as freePrice() do not clear again after storing their lines
        // and still compare the whole list of announcements.
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // Keg 30, used 20, old line 5: 15 fits (the keg ends at 30), 16 does not.
    void bulkQuantityFromKeg_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<bool>("fits");
        QTest::newRow("15") << 15.0 << true;
        QTest::newRow("16") << 16.0 << false;
    }
    void bulkQuantityFromKeg()
    {
        QFETCH(double, qty);
        QFETCH(bool, fits);
        storePour();
        // Clears after the pour is stored, so that the single journal row for k-1 and the single
        // announcement checked below belong to the flow.
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = bulk({{"qty", qty}});
        if (!fits) {
            QCOMPARE(outcome.message, "Объем больше, чем осталось в кеге");
            QCOMPARE(outcome.description, "");
            expectNothingWritten();
            QCOMPARE(m_bench->scalar("SELECT used_quantity FROM keg").toDouble(), 20.0);
            QCOMPARE(itemColumn("i-1", "deleted_at").toLongLong(), 0);
            // The refused row ends here, because the checks below look for a replacement line that
            // was never made.
            return;
        }
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(m_bench->scalar("SELECT used_quantity FROM keg").toDouble(), 30.0);
        // The line is not edited in place: the old row is marked deleted with the reason, and a
        // new row takes the new quantity. That is why the new uuid has to be looked up as the only
        // live line of r-1.
        QVERIFY(itemColumn("i-1", "deleted_at").toLongLong() > 0);
        QCOMPARE(itemColumn("i-1", "warehouse_writeoff_reason_uuid").toString(), "why");
        const QString line =
            m_bench->scalar("SELECT uuid FROM receipt_item WHERE receipt_uuid = 'r-1' AND deleted_at IS NULL").toString();
        QCOMPARE(itemColumn(line, "quantity").toDouble(), 15.0);
        // 15 units at the menu price of 150 make 2250.
        QCOMPARE(itemColumn(line, "total").toInt(), 2250);
        // The keg's record moves with the line: a new sale action of 15 points at the new uuid,
        // and the old action a-1 is marked deleted. If a-1 stayed live, the keg would have 20 on
        // record for one line of 15.
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM keg_action WHERE receipt_item_uuid = ? AND type = 'sale' "
                                 "AND quantity = 15",
                                 {line})
                     .toInt(),
                 1);
        QVERIFY(m_bench->scalar("SELECT deleted_at FROM keg_action WHERE uuid = 'a-1'").toLongLong() > 0);
        // The keg gives back 5 and pours 15, yet it is journalled once, with the end result of 20
        // - 5 + 15 = 30.
        QCOMPARE(m_bench->journal("k-1").size(), 1);
        QCOMPARE(m_bench->tablesChanged.size(), 1);
        QVERIFY(m_bench->tablesChanged.first().contains("order"));
    }

    // A quantity of 0 removes the line: the keg gets the volume back, the
    // emptied receipt is deleted, and "order" is not announced.
    void bulkZeroRemovesLine()
    {
        storePour();
        m_bench->clearSeen();
        QVERIFY(bulk({{"qty", 0}}).ok);
        QCOMPARE(liveItems(), 0);
        // Of the 20 used, the 5 poured for i-1 return, and no new pour follows.
        QCOMPARE(m_bench->scalar("SELECT used_quantity FROM keg").toDouble(), 15.0);
        QVERIFY(m_bench->scalar("SELECT deleted_at FROM receipt WHERE uuid = 'r-1'").toLongLong() > 0);
        QCOMPARE(m_bench->tablesChanged.size(), 1);
        QVERIFY(!m_bench->tablesChanged.first().contains("order"));
    }

    // A price of 150 over 0.333 gives 49; the old line's uuid is replaced.
    void bulkTruncatesTotal()
    {
        ReceiptItem line = item("i-1", "r-1");
        line.menu_price = 150;
        m_bench->store(line);
        QVERIFY(bulk({{"qty", 0.333}}).ok);
        const QString uuid =
            m_bench->scalar("SELECT uuid FROM receipt_item WHERE receipt_uuid = 'r-1' AND deleted_at IS NULL").toString();
        QVERIFY(uuid != "i-1");
        // 150 x 0.333 is 49.95, so rounding to the nearest unit would give 50; the expected 49
        // pins truncation.
        QCOMPARE(itemColumn(uuid, "total").toInt(), 49);
        // This line was never poured from a keg, so its replacement must not create a keg action
        // either.
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM keg_action").toInt(), 0);
    }

    // A promotion needing 3 counted units, with counted lines of 1, 1 and 2:
    // bringing the last to 0.5 (2.5 in all) takes the reward line's discount
    // and unlinks the other counted lines; keeping 3 changes nothing else.
    void bulkReleasesPromotion_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<bool>("released");
        QTest::newRow("2.5 of 3") << 0.5 << true;
        QTest::newRow("3 of 3") << 1.0 << false;
    }
    void bulkReleasesPromotion()
    {
        QFETCH(double, qty);
        QFETCH(bool, released);
        m_bench->exec("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type, "
                      "n_plus_one_quantity) VALUES (8, 'd-8', 'n_plus_one', 'n+1', 0, 0, 'e', 'i', 'sum', 3)");
        // The reward costs 1000 before its discount: 900 off leaves 100. Once the promotion is
        // released, the total has to return to the full 1000.
        ReceiptItem reward = item("p-1", "r-1");
        reward.discount_id = 8;
        reward.discount_amount = 900;
        reward.total = 100;
        reward.price = 100;
        QList<ReceiptItem> lines{reward};
        for (const char *uuid : {"c-1", "c-2", "i-1"}) {
            ReceiptItem counted = item(uuid, "r-1");
            counted.discount_parent_receipt_item_uuid = "p-1";
            // The counted lines start at 1 + 1 + 2 = 4, above the 3 needed, so only the new
            // quantity of i-1 decides the result: 1 + 1 + 0.5 = 2.5 falls short, 1 + 1 + 1 = 3 is
            // just enough. QByteArray compares the text; a bare == on two char pointers would
            // compare addresses.
            counted.quantity = QByteArray(uuid) == "i-1" ? 2 : 1;
            lines << counted;
        }
        m_bench->store(lines);
        QVERIFY(bulk({{"qty", qty}}).ok);
        QCOMPARE(itemColumn("p-1", "discount_id").toInt(), released ? 0 : 8);
        QCOMPARE(itemColumn("p-1", "total").toInt(), released ? 1000 : 100);
        // Only c-1 and c-2 are read here, because the change replaces i-1 with a row under a new
        // uuid. A link that is NULL and one that is empty both compare equal to "".
        QCOMPARE(itemColumn("c-1", "discount_parent_receipt_item_uuid").toString(), released ? "" : "p-1");
        QCOMPARE(itemColumn("c-2", "discount_parent_receipt_item_uuid").toString(), released ? "" : "p-1");
    }

    void bulkRefusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("missing qty") << QJsonObject{} << "Невозможно изменить заказ" << "Не указано количество";
        QTest::newRow("negative") << QJsonObject{{"qty", -1}} << "Невозможно изменить заказ" << "Неверное количество";
        // The uuid contains a quote and an SQL comment marker. It has to be looked up as plain
        // text and end as a line not found, not as a database error.
        QTest::newRow("unknown line") << QJsonObject{{"qty", 1}, {"uuid", "x'--"}} << "Невозможно изменить заказ"
                                      << "Позиция не найдена";
        QTest::newRow("another order") << QJsonObject{{"qty", 1}, {"uuid", "i-9"}} << "Невозможно изменить заказ"
                                       << "Позиция другого заказа";
        QTest::newRow("keg gone") << QJsonObject{{"qty", 1}} << "Невозможно изменить заказ" << "Кега не найдена";
    }
    void bulkRefusals()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QFETCH(QString, description);
        storePour();
        // The keg is gone in every row, not just in "keg gone". The other rows still expect their
        // own message, which fixes the order of checks: quantity, line and order are judged before
        // the keg is looked up.
        m_bench->exec("DELETE FROM keg");
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = bulk(args);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        expectNothingWritten();
    }

    // Four lines brought down to two: the lines not in work go first, newest
    // first. A group naming a line already written off (a press that came
    // twice) is refused whole, nothing written.
    void downRemovesSurplus()
    {
        for (int i = 1; i <= 5; ++i) {
            // Creation times rise with i, so i-4 is the newest live line but is in work, and i-5
            // is already written off. Going from four lines to two therefore removes i-3 and then
            // i-2, and leaves i-1 and i-4.
            ReceiptItem line = item(QStringLiteral("i-%1").arg(i), "r-1");
            line.created_at = Past + i;
            line.in_work = i == 4;
            line.deleted_at = i == 5 ? Past : 0;
            m_bench->store(line);
        }
        m_bench->clearSeen();
        // This list differs from the one below only in i-5, so the deleted line alone causes the
        // refusal.
        const FlowBench::Outcome twice = m_bench->dispatch(
            "down_receipt_item_qty",
            {{"qty", 2}, {"reason_uuid", "why"}, {"uuids_array", QJsonArray{"i-1", "i-2", "i-3", "i-4", "i-5"}}});
        QVERIFY(!twice.ok);
        QCOMPARE(twice.message, "Не найдены позиции");
        QCOMPARE(m_bench->journalCount(), 0);
        const FlowBench::Outcome outcome = m_bench->dispatch(
            "down_receipt_item_qty",
            {{"qty", 2}, {"reason_uuid", "why"}, {"uuids_array", QJsonArray{"i-1", "i-2", "i-3", "i-4"}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(m_bench->column("SELECT uuid FROM receipt_item WHERE receipt_uuid = 'r-1' AND deleted_at IS NULL "
                                 "ORDER BY uuid"),
                 QVariantList({"i-1", "i-4"}));
        QCOMPARE(itemColumn("i-3", "warehouse_writeoff_reason_uuid").toString(), "why");
        // The earlier write-off keeps its own time; neither call may stamp it again.
        QCOMPARE(itemColumn("i-5", "deleted_at").toLongLong(), Past);
        // Exactly one set for two dispatches: the refused call announced nothing. Within the set
        // the order of the tables does not matter.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"receipt", "receipt_item", "order"}}));
    }

    void downRefusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("no lines") << QJsonObject{{"qty", 1}} << "Нет позиций для уменьшения" << "";
        QTest::newRow("missing qty") << QJsonObject{{"uuids_array", QJsonArray{"i-1"}}} << "Невозможно изменить заказ"
                                     << "Не указано количество";
        QTest::newRow("negative qty") << QJsonObject{{"qty", -2}, {"uuids_array", QJsonArray{"i-1"}}}
                                      << "Невозможно изменить заказ" << "Неверное количество";
        // One foreign line refuses the whole group. At a target of 0 the line i-1 would be removed
        // too, so the count of one live line afterwards shows that the group was not applied in
        // part.
        QTest::newRow("another order") << QJsonObject{{"qty", 0}, {"uuids_array", QJsonArray{"i-1", "i-9"}}}
                                       << "Невозможно изменить заказ" << "Позиция другого заказа";
    }
    void downRefusals()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QFETCH(QString, description);
        m_bench->store(item("i-1", "r-1"));
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = m_bench->dispatch("down_receipt_item_qty", args);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        expectNothingWritten();
        QCOMPARE(liveItems(), 1);
    }

    // Two lines raised to 3 (3.9 counts as 3): one copy of the first listed
    // line, with fresh copies of its live modifiers; a target at or below the
    // count adds nothing, yet the run commits and announces.
    void upAddsCopies_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<int>("added");
        QTest::newRow("3") << 3.0 << 1;
        // The target is cut to a whole number before the two existing lines are subtracted: 3 - 2
        // = 1 copy. Rounding up to 4 would add two.
        QTest::newRow("3.9") << 3.9 << 1;
        QTest::newRow("4") << 4.0 << 2;
        QTest::newRow("2") << 2.0 << 0;
        QTest::newRow("0") << 0.0 << 0;
    }
    void upAddsCopies()
    {
        QFETCH(double, qty);
        QFETCH(int, added);
        // The first listed line is the one copied. Its 1030 is the price of 1000 plus the live
        // modifier of 30 inserted below.
        ReceiptItem first = item("i-1", "r-1");
        first.is_recipe_change = true;
        first.comment = "no ice";
        first.total = 1030;
        ReceiptItem second = item("i-2", "r-1");
        // A different price on the second line shows which one was the source: copies are expected
        // at 1000, not 700.
        second.menu_price = 700;
        m_bench->store(QList<ReceiptItem>{first, second});
        // Modifier c-2 has deleted_at set, so copies must not receive it; c-1 is the only one to
        // duplicate.
        m_bench->exec("INSERT INTO receipt_item_recipe_change (id, uuid, receipt_item_uuid, base_price, price, total, "
                      "quantity, recipe_change_to_id, discount_amount, discount_receipt_amount, is_removed, created_at, "
                      "updated_at, deleted_at) VALUES (4, 'c-1', 'i-1', 30, 30, 30, 1, 1, 0, 0, 0, 1, 1, NULL), "
                      "(5, 'c-2', 'i-1', 40, 40, 40, 1, 1, 0, 0, 0, 1, 1, 5)");
        m_bench->clearSeen();
        const FlowBench::Outcome outcome =
            m_bench->dispatch("up_receipt_item_qty", {{"qty", qty}, {"uuids_array", QJsonArray{"i-1", "i-2"}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(liveItems(), 2 + added);
        // The query is not limited to one receipt, so i-9 from init() is excluded along with the
        // two originals.
        const QVariantList copies =
            m_bench->column("SELECT uuid FROM receipt_item WHERE uuid NOT IN ('i-1', 'i-2', 'i-9')");
        QCOMPARE(copies.size(), added);
        for (const QVariant &copy : copies) {
            const QString uuid = copy.toString();
            QCOMPARE(itemColumn(uuid, "quantity").toDouble(), 1.0);
            QCOMPARE(itemColumn(uuid, "menu_price").toInt(), 1000);
            QCOMPARE(itemColumn(uuid, "total").toInt(), 1030);
            QCOMPARE(itemColumn(uuid, "comment").toString(), "no ice");
            QCOMPARE(itemColumn(uuid, "created_by").toInt(), 5);
            // Each copy gets a modifier row of its own instead of sharing row 4. IS NOT treats
            // NULL as a comparable value, so a copied modifier without an id still counts; with <>
            // the comparison would yield NULL and drop it.
            QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM receipt_item_recipe_change WHERE receipt_item_uuid = ? "
                                     "AND base_price = 30 AND id IS NOT 4",
                                     {uuid})
                         .toInt(),
                     1);
            QCOMPARE(m_bench->journal(uuid).size(), 1);
        }
        // The two original modifiers stay, and each added line brings one more. A copied c-2 would
        // make it two per line.
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM receipt_item_recipe_change").toInt(), 2 + added);
        QCOMPARE(m_bench->tablesChanged,
                 QList<QSet<QString>>({{"receipt_item", "receipt_item_recipe_change", "receipt", "order"}}));
    }

    void upRefusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("no lines") << QJsonObject{{"qty", 3}} << "Нет позиций для увеличения" << "";
        QTest::newRow("unknown line") << QJsonObject{{"qty", 3}, {"uuids_array", QJsonArray{"x'--"}}}
                                      << "Не найдены позиции" << "";
        QTest::newRow("another order") << QJsonObject{{"qty", 3}, {"uuids_array", QJsonArray{"i-9"}}}
                                       << "Невозможно изменить заказ" << "Позиция другого заказа";
        // i-1 belongs to the menu entry marked is_bulk, which this flow refuses to raise by
        // copying; i-2 serves the rows that test the quantity.
        QTest::newRow("bulk line") << QJsonObject{{"qty", 3}, {"uuids_array", QJsonArray{"i-1"}}}
                                   << "Невозможно изменить заказ" << "Ошибка логики приложения";
        QTest::newRow("missing qty") << QJsonObject{{"uuids_array", QJsonArray{"i-2"}}} << "Невозможно изменить заказ"
                                     << "Не указано количество";
        QTest::newRow("qty as text") << QJsonObject{{"qty", "x"}, {"uuids_array", QJsonArray{"i-2"}}}
                                     << "Неверные данные" << "qty";
        QTest::newRow("negative qty") << QJsonObject{{"qty", -3}, {"uuids_array", QJsonArray{"i-2"}}}
                                      << "Невозможно изменить заказ" << "Неверное количество";
        // Every unit of the target would become a row of its own, so a huge number has to be
        // turned down before any copying begins.
        QTest::newRow("flood") << QJsonObject{{"qty", 1e9}, {"uuids_array", QJsonArray{"i-2"}}}
                               << "Невозможно изменить заказ" << "Неверное количество";
    }
    void upRefusals()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QFETCH(QString, description);
        m_bench->exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                      "created_at, updated_at) VALUES (8, 'm-8', 'bulk', 100, 1, 1, 0, 0, 0, 0)");
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1", "pending", 8), item("i-2", "r-1")});
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = m_bench->dispatch("up_receipt_item_qty", args);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        expectNothingWritten();
        QCOMPARE(liveItems(), 2);
    }

    // Refused values, nothing written: an amount the int money fields cannot
    // hold (3,000,000 x 1000 once stored -1,294,967,296; nothing is wrapped
    // or clamped), and a typed quantity or price that is no JSON number
    // (once read as 0).
    void refusedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        const QString beyond = QStringLiteral("Невозможно рассчитать чек");
        const QString limit = QStringLiteral("Сумма превышает допустимый предел");
        QTest::newRow("bulk 3,000,000 at 1000")
            << "change_receipt_item_bulk_qty" << QJsonObject{{"uuid", "i-1"}, {"reason_uuid", "why"}, {"qty", 3e6}}
            << 1.0 << beyond << limit;
        // The typed price alone fits an int, whose limit is 2,147,483,647; only the product with
        // the quantity, 4,000,000,000, does not. The refusal therefore comes from the calculation.
        QTest::newRow("free price 2,000,000,000 by 2")
            << "change_free_price_item"
            << QJsonObject{{"uuid", "i-1"}, {"value", 2e9}, {"uuids_array", QJsonArray{"i-1"}}} << 2.0 << beyond
            << limit;
        // Here the price itself is over the int limit, so it is refused as a bad argument, with
        // its key as the description, before anything is calculated.
        QTest::newRow("free price beyond the int range")
            << "change_free_price_item"
            << QJsonObject{{"uuid", "i-1"}, {"value", 3e9}, {"uuids_array", QJsonArray{"i-1"}}} << 1.0
            << "Неверные данные" << "value";
        // The texts in this and the following rows would parse as valid numbers, so the refusal
        // has to rest on the JSON type. For the "down" row, reading "0" as a number would remove
        // the line.
        QTest::newRow("bulk, qty as text") << "change_receipt_item_bulk_qty"
                                           << QJsonObject{{"uuid", "i-1"}, {"reason_uuid", "why"}, {"qty", "150"}}
                                           << 1.0 << "Неверные данные" << "qty";
        QTest::newRow("down, qty as text") << "down_receipt_item_qty"
                                           << QJsonObject{{"qty", "0"}, {"uuids_array", QJsonArray{"i-1"}}} << 1.0
                                           << "Неверные данные" << "qty";
        QTest::newRow("up, qty as text") << "up_receipt_item_qty"
                                         << QJsonObject{{"qty", "3"}, {"uuids_array", QJsonArray{"i-1"}}} << 1.0
                                         << "Неверные данные" << "qty";
        QTest::newRow("free price as text")
            << "change_free_price_item"
            << QJsonObject{{"uuid", "i-1"}, {"value", "150"}, {"uuids_array", QJsonArray{"i-1"}}} << 1.0
            << "Неверные данные" << "value";
    }
    void refusedValues()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(double, quantity);
        QFETCH(QString, message);
        QFETCH(QString, description);
        ReceiptItem line = item("i-1", "r-1");
        line.quantity = quantity;
        m_bench->store(line);
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = m_bench->dispatch(key, args);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        expectNothingWritten();
        // The total still has the value it was stored with, including in the row where the
        // quantity is 2: a refused change must not recalculate the line.
        QCOMPARE(itemColumn("i-1", "total").toInt(), 1000);
        QCOMPARE(liveItems(), 1);
    }

    // Two lines of 1,500,000,000 cannot share a receipt: its amount would
    // not fit, so the raise is refused.
    void receiptAmountBeyondMoneyFields()
    {
        ReceiptItem line = item("i-1", "r-1");
        // One such line fits an int; two add up to 3,000,000,000 and do not. Each line is valid by
        // itself, so the limit has to be checked on the receipt's sum.
        line.menu_price = 1500000000;
        line.price = line.total = line.menu_price;
        m_bench->store(line);
        m_bench->clearSeen();
        const FlowBench::Outcome outcome =
            m_bench->dispatch("up_receipt_item_qty", {{"qty", 2}, {"uuids_array", QJsonArray{"i-1"}}});
        QCOMPARE(outcome.message, "Невозможно рассчитать чек");
        expectNothingWritten();
        QCOMPARE(liveItems(), 1);
    }

    // Reward p (newest) with a and b counted for it, brought down to one
    // line: p and b go, and p stays removed; a, the line left, loses its link.
    void downKeepsRemovedParentRemoved()
    {
        m_bench->exec("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type, "
                      "n_plus_one_quantity) VALUES (8, 'd-8', 'n_plus_one', 'n+1', 0, 0, 'e', 'i', 'sum', 2)");
        ReceiptItem reward = item("p", "r-1");
        reward.discount_id = 8;
        reward.discount_amount = 900;
        reward.price = reward.total = 100;
        // The creation times make the order of removal p, b, a. Two of the three lines have to go,
        // so the reward leaves together with one of the lines counted for it, and a single counted
        // line remains where the promotion needs 2.
        reward.setCreatedAt(Past + 3);
        QList<ReceiptItem> lines{reward};
        for (const char *uuid : {"a", "b"}) {
            ReceiptItem counted = item(uuid, "r-1");
            counted.discount_parent_receipt_item_uuid = "p";
            counted.setCreatedAt(Past + (QByteArray(uuid) == "a" ? 1 : 2));
            lines << counted;
        }
        m_bench->store(lines);
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = m_bench->dispatch(
            "down_receipt_item_qty",
            {{"qty", 1}, {"reason_uuid", "why"}, {"menu_have_discount", true}, {"uuids_array", QJsonArray{"p", "a", "b"}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        // The reward is both a removed line and the parent of the link being undone, so taking the
        // promotion apart must not bring it back as a live line.
        QVERIFY(itemColumn("p", "deleted_at").toLongLong() > 0);
        QVERIFY(itemColumn("b", "deleted_at").toLongLong() > 0);
        QCOMPARE(m_bench->column("SELECT uuid FROM receipt_item WHERE receipt_uuid = 'r-1' AND deleted_at IS NULL"),
                 QVariantList{"a"});
        QCOMPARE(itemColumn("a", "discount_parent_receipt_item_uuid").toString(), "");
        QCOMPARE(itemColumn("a", "total").toInt(), 1000);
    }

    // q 1.5, recipe surcharge 20, typed 101: 181 in all, 120 a unit; a
    // modifier keeps its amount on top.
    void freePrice()
    {
        ReceiptItem line = item("i-1", "r-1");
        line.quantity = 1.5;
        line.recipe_price = 20;
        ReceiptItem modified = item("i-2", "r-1");
        modified.is_recipe_change = true;
        m_bench->store(QList<ReceiptItem>{line, modified});
        m_bench->exec("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, base_price, price, total, "
                      "quantity, recipe_change_to_id, discount_amount, discount_receipt_amount, is_removed, created_at, "
                      "updated_at) VALUES ('c-1', 'i-2', 30, 30, 30, 1, 1, 0, 0, 0, 1, 1)");
        const FlowBench::Outcome outcome = m_bench->dispatch(
            "change_free_price_item", {{"uuid", "i-1"}, {"value", 101}, {"uuids_array", QJsonArray{"i-1", "i-2"}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        // (101 + 20) x 1.5 is 181.5, cut to 181.
        QCOMPARE(itemColumn("i-1", "total").toInt(), 181);
        // The unit price is derived back from the truncated total: 181 / 1.5 is 120.67, cut to
        // 120. Simply adding 101 and 20 would give 121.
        QCOMPARE(itemColumn("i-1", "price").toInt(), 120);
        QCOMPARE(itemColumn("i-1", "menu_price").toInt(), 101);
        // The same typed 101 applies to the second line of the group, and its modifier of 30 is
        // added: 131.
        QCOMPARE(itemColumn("i-2", "total").toInt(), 131);
        QCOMPARE(m_bench->tablesChanged,
                 QList<QSet<QString>>({{"order", "receipt_item", "receipt", "receipt_item_recipe_change"}}));
    }

    void freePriceRefusals_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("zero on a free-price position") << 0 << QString(30, 'a') << "Невозможно применить цену"
                                                       << "Свободная цена не может быть нулевой";
        QTest::newRow("below the minimum") << 50 << QString(30, 'a') << "Невозможно применить цену"
                                           << "Цена ниже минимальной цены маркированного товара";
        // 500 is neither zero nor below the minimum of 100, so only the rights can stop it. The
        // string has 'd' in its 27th place, where the accepted one has 'a'.
        QTest::newRow("no right") << 500 << QString(26, 'a') + 'd' << "Невозможно применить цену" << "Нет доступа";
    }
    void freePriceRefusals()
    {
        QFETCH(int, value);
        QFETCH(QString, rights);
        QFETCH(QString, message);
        QFETCH(QString, description);
        // The entry is marked is_free_price, the condition named by the row with the zero price.
        m_bench->exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                      "created_at, updated_at) VALUES (7, 'm-7', 'm', 100, 0, 1, 1, 0, 0, 0)");
        ReceiptItem line = item("i-1", "r-1");
        ReceiptItem marked = item("i-2", "r-1");
        // Only the second line has a minimum, yet a price of 50 refuses the group: i-1 must also
        // keep its 1000.
        marked.min_price = 100;
        m_bench->store(QList<ReceiptItem>{line, marked});
        User user;
        user.access = rights;
        m_bench->env().user.set(user);
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = m_bench->dispatch(
            "change_free_price_item", {{"uuid", "i-1"}, {"value", value}, {"uuids_array", QJsonArray{"i-1", "i-2"}}});
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        expectNothingWritten();
        QCOMPARE(itemColumn("i-1", "total").toInt(), 1000);
    }
};

// The class is declared in a .cpp with Q_OBJECT, so the generated moc code has to be included
// after it; without that include the meta-object would be missing when linking.
KV_TEST_GUILESS_MAIN(TestItemQuantityFlows)
#include "tst_itemquantityflows.moc"
