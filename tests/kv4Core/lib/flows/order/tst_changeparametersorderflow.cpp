/*
 * Drives change_parameters_order_flow through a FlowBench and checks what it leaves behind: the
 * order, receipt and item rows, the journal, the announced table changes and the selected order.
 * init() stores o-1 and o-2 and selects o-2, so a test can tell the order named in a request from
 * the one merely selected. change() sends the request and orderColumn() reads the result back from
 * the database. The discount tests call storeClient() first, because c-1 and its discount have to
 * be stored before a request pins them.
 */
#include "appcore/appenv.h"
#include "selectionreader.h"
#include "entities/client.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "logcapture.h"
#include "testcaseregistry.h"

#include <QTest>

using namespace FlowRecords;

// QtTest finds the rows of a test by name, as the slot's name plus "_data", so the two have to be
// renamed together. init() and cleanup() run around each row.
class TestChangeParametersOrderFlow : public QObject
{
    Q_OBJECT
private:
    // Set only between init() and cleanup(); the helpers below dereference it without a check.
    std::unique_ptr<FlowBench> m_bench;

    // A refusal comes back as ok == false with a message and description, so a test has to look at
    // ok itself.
    FlowBench::Outcome change(const QJsonObject &args)
    {
        return m_bench->dispatch(QStringLiteral("change_parameters_order_flow"), args);
    }
    // The column name is put into the text with arg() because SQL cannot bind an identifier, while
    // the uuid is bound. The table name needs its quotes, as ORDER is an SQL keyword.
    QVariant orderColumn(const char *column, const QString &uuid = QStringLiteral("o-1"))
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM `order` WHERE uuid = ?").arg(QLatin1String(column)),
                               {uuid});
    }
    // Client c-1 with discount 5 ("client_simple", 10 %, with steps when asked)
    // and 5000 spent (or `spent`); a step of 15 % from 3000, one of 20 % from
    // 5000 and one of 25 % from 2^31.
    void storeClient(const QString &type, bool steps, qint64 spent = 5000)
    {
        // Percents are kept in hundredths: 1000 is 10 % and 1500 is 15 %.
        m_bench->exec("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type, "
                      "is_steps) VALUES (5, 'd-5', ?, 'client', 1000, 0, 'client', 'in', 'percent', ?)",
                      {type, int(steps)});
        // The steps are stored even when is_steps is 0, so the "plain" case also shows that they
        // are ignored without the flag: 5000 spent still gives 1000.
        m_bench->exec("INSERT INTO discount_step (id, discount_id, percent, up_amount) VALUES (1, 5, 1500, 3000), "
                      "(2, 5, 2000, 5000), (3, 5, 2500, 2147483648)");
        m_bench->exec("INSERT INTO client (uuid, is_active, is_male, total_spent, discount_id) "
                      "VALUES ('c-1', 1, 0, ?, 5)",
                      {spent});
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        Order stored = order("o-1");
        // The old comment and creator 2 are what comments() expects to find again after a request
        // that does not replace them.
        stored.comment = "старый";
        stored.created_by = 2;
        m_bench->store(QList<Order>{stored, order("o-2")});
        m_bench->store(receipt("r-1", "o-1"));
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1"), item("i-2", "r-1")});
        m_bench->env().selectedOrder.set(order("o-2"));
        // Comes last, because the tests compare exact numbers of journal rows and announcements
        // and mean only those of the flow.
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // The simple parameters land on the named order, which becomes selected.
    void changesSimpleParameters()
    {
        const FlowBench::Outcome outcome = change(
            {{"order_uuid", "o-1"}, {"order_status", "cooking"}, {"table_uuid", "t-9"}, {"user_id", 44}, {"comment", "к окну"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(orderColumn("status").toString(), "cooking");
        QCOMPARE(orderColumn("table_uuid").toString(), "t-9");
        // The request's user_id ends up in created_by; init() stored 2 there, so 44 can only come
        // from the request.
        QCOMPARE(orderColumn("created_by").toInt(), 44);
        QCOMPARE(orderColumn("comment").toString(), "к окну");
        QVERIFY(orderColumn("updated_at").toLongLong() > Past);
        QStringList keys = m_bench->journal("o-1").first().body.keys();
        // The lists are compared element by element, so a field added to the stored order belongs
        // at its alphabetical place below.
        keys.sort();
        // An order travels whole: every stored field of the record.
        QCOMPARE(keys, QStringList({"client_uuid", "closed_at", "comment", "created_at", "created_by", "deleted_at", "discount_base_percent", "discount_base_sum", "discount_id", "discount_rule_at", "discount_typed_sum", "id", "is_closed", "is_delivery", "is_paid", "is_printed_predcheck", "is_shipped", "number", "number_guests", "shift_uuid", "source", "source_type", "status", "table_uuid", "updated_at", "uuid"}));
        QCOMPARE(selectedIn(m_bench->env()).uuid, "o-1");
        // One announcement with one table: no client is pinned here, so the receipt and its items
        // are left alone.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"order"}}));
    }

    void comments_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QVariant>("comment");
        // The flag matters only for an empty text: "" with it gives NULL, "новый" with it is
        // stored, and "" without it keeps "старый".
        QTest::newRow("clear") << QJsonObject{{"comment", ""}, {"clear_comment", true}} << QVariant();
        QTest::newRow("new with clear") << QJsonObject{{"comment", "новый"}, {"clear_comment", true}}
                                        << QVariant("новый");
        QTest::newRow("empty without clear") << QJsonObject{{"comment", ""}} << QVariant("старый");
    }
    void comments()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QVariant, comment);
        // The rows hold only the comment arguments. Without this uuid the selected o-2 would
        // change instead of o-1, which holds "старый".
        args.insert("order_uuid", "o-1");
        QVERIFY(change(args).ok);
        const QVariant stored = orderColumn("comment");
        // NULL and "" both read as an empty string, so the text comparison below cannot tell a
        // cleared comment from an empty one.
        QCOMPARE(stored.isNull(), comment.isNull());
        QCOMPARE(stored.toString(), comment.toString());
        QCOMPARE(orderColumn("created_by").toInt(), 2);
    }

    // Without "order_uuid" the selected order changes.
    void selectedOrderByDefault()
    {
        QVERIFY(change({{"order_status", "x"}}).ok);
        QCOMPARE(orderColumn("status", "o-2").toString(), "x");
        QCOMPARE(orderColumn("status").toString(), "created");
    }

    // A client with a simple client discount: the percent (or the step reached
    // by what the client spent) is spread over the full receipt's items.
    void clientDiscount_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("steps");
        QTest::addColumn<int>("percent");
        QTest::newRow("plain") << "client_simple" << false << 1000;
        // A step has to be exceeded, not just met: 5000 spent passes 3000 but not 5000, so 1500 is
        // expected and not 2000.
        QTest::newRow("steps") << "client_simple" << true << 1500;
        QTest::newRow("other type") << "client_bonus" << false << 0;
    }
    void clientDiscount()
    {
        QFETCH(QString, type);
        QFETCH(bool, steps);
        QFETCH(int, percent);
        storeClient(type, steps);
        QVERIFY(change({{"order_uuid", "o-1"}, {"client_uuid", "c-1"}}).ok);
        QCOMPARE(orderColumn("client_uuid").toString(), "c-1");
        // An item costs 1000, so 10 % takes 1000 * 1000 / 10000 = 100 and leaves 900, while 15 %
        // takes 150 and leaves 850.
        const int share = 1000 * percent / 10000;
        QCOMPARE(m_bench->scalar("SELECT discount_receipt FROM receipt_item WHERE uuid = 'i-1'").toInt(), share);
        QCOMPARE(m_bench->scalar("SELECT total FROM receipt_item WHERE uuid = 'i-2'").toInt(), 1000 - share);
        // With a discount of another type the client is still pinned, but only the order is
        // written: one journal row and one announcement.
        if (percent == 0) {
            QCOMPARE(m_bench->journalCount(), 1);
            QCOMPARE(m_bench->tablesChanged.size(), 1);
            return;
        }
        QCOMPARE(m_bench->scalar("SELECT discount_base_percent FROM receipt WHERE uuid = 'r-1'").toInt(), percent);
        // The receipt holds the sum over its two items, 200 at 10 % and 300 at 15 %.
        QCOMPARE(m_bench->scalar("SELECT discount_amount FROM receipt WHERE uuid = 'r-1'").toInt(), 2 * share);
        QCOMPARE(orderColumn("discount_base_percent").toInt(), percent);
        QCOMPARE(m_bench->journal("i-1").size(), 1);
        QCOMPARE(m_bench->journal("r-1").size(), 1);
        // The order of the list counts: the receipt tables are announced first, and the order
        // follows in an announcement of its own.
        QCOMPARE(m_bench->tablesChanged,
                 QList<QSet<QString>>({{"receipt", "receipt_item", "receipt_item_recipe_change"}, {"order"}}));
    }

    // The step is chosen by the whole of what the client spent, at and past
    // what an int holds (the step of 2^31 is reached only above it).
    void clientStepPastInt_data()
    {
        QTest::addColumn<qint64>("spent");
        QTest::addColumn<int>("percent");
        // The casts are needed because QtTest requires the streamed type to match the column's,
        // and a plain int does not match qint64.
        QTest::newRow("2^31 - 1") << qint64(2147483647) << 2000;
        QTest::newRow("2^31") << qint64(2147483648) << 2000;
        // Squeezed into 32 bits, 2^31 + 1 would become -2147483647 and 3,000,000,000 would become
        // -1294967296, both below the lowest step, so narrowing the sum makes these rows fail.
        QTest::newRow("2^31 + 1") << qint64(2147483649) << 2500;
        QTest::newRow("3,000,000,000") << qint64(3000000000) << 2500;
    }
    void clientStepPastInt()
    {
        QFETCH(qint64, spent);
        QFETCH(int, percent);
        storeClient("client_simple", true, spent);
        QVERIFY(change({{"order_uuid", "o-1"}, {"client_uuid", "c-1"}}).ok);
        QCOMPARE(m_bench->scalar("SELECT discount_base_percent FROM receipt WHERE uuid = 'r-1'").toInt(), percent);
        QCOMPARE(m_bench->scalar("SELECT discount_receipt FROM receipt_item WHERE uuid = 'i-1'").toInt(),
                 1000 * percent / 10000);
    }

    // Unpinning after pinning leaves no client but keeps the discount.
    void unpinAfterPin()
    {
        storeClient("client_simple", false);
        // Both arguments travel in one request: pinning c-1 gives each item 10 % of 1000, and
        // dropping the client afterwards leaves that 100 in place.
        QVERIFY(change({{"order_uuid", "o-1"}, {"client_uuid", "c-1"}, {"un_pin_client", true}}).ok);
        QVERIFY(orderColumn("client_uuid").isNull());
        QCOMPARE(m_bench->scalar("SELECT discount_receipt FROM receipt_item WHERE uuid = 'i-1'").toInt(), 100);
    }

    // An order that does not exist is refused; no order without uuid is
    // stored or journalled and the selection stays.
    void missingOrderWritesNothing_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("message");
        // o-2 is selected in this row, so an unknown uuid must not fall back to the selected
        // order.
        QTest::newRow("unknown uuid") << QJsonObject{{"order_uuid", "nope"}, {"comment", "x"}} << true
                                      << "Заказ не найден!";
        QTest::newRow("nothing selected") << QJsonObject{{"comment", "x"}} << false << "Невозможно изменить заказ";
    }
    void missingOrderWritesNothing()
    {
        QFETCH(QJsonObject, args);
        QFETCH(bool, selected);
        QFETCH(QString, message);
        // init() selects o-2, so the state with nothing selected has to be made here with an empty
        // Order.
        if (!selected)
            m_bench->env().selectedOrder.set(Order());
        const FlowBench::Outcome outcome = change(args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        // The two orders are those of init(); a third would mean that the flow inserted a record
        // for the missing one.
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM `order`").toInt(), 2);
        QCOMPARE(m_bench->journalCount(), 0);
        QCOMPARE(selectedIn(m_bench->env()).uuid, selected ? "o-2" : "");
    }
};

// The moc include below is needed because the class with Q_OBJECT is defined in a .cpp file and
// not in a header.
KV_TEST_GUILESS_MAIN(TestChangeParametersOrderFlow)
#include "tst_changeparametersorderflow.moc"
