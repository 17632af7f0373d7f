/*
 * Seeds one point database and checks what the logic classes read from it: clients and their
 * discounts, promotion counters, payment types and age-check logs. initTestCase fills the tables
 * once, and the slots then compare awaited answers with those rows, so an expected value is
 * understood by going back to its INSERT. The seed mixes active, inactive, deleted and NULL rows
 * so that each filter has something to leave out. Slots that add rows or rename a table put the
 * seed back, because the bench is shared by the whole run.
 */
#include "entities/client.h"
#include "entities/discount.h"
#include "entities/maxlog.h"
#include "entities/nplusonetoclient.h"
#include "entities/paymenttype.h"
#include "flowbench.h"
#include "futurewait.h"
#include "logic/clientlogic.h"
#include "logic/maxlogslogic.h"
#include "logic/nplusonetoclientlogic.h"
#include "logic/paymenttypelogic.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// Pasted between quotes into SQL, this would read uuid = 'c-1' OR '1'='1' and match every row.
// Because it starts with a stored uuid, an empty answer shows that the whole text was compared as
// one value.
const QString Quote = QStringLiteral("c-1' OR '1'='1");

QStringList uuids(const QList<Client> &clients)
{
    QStringList out;
    for (const Client &client : clients)
        out << client.uuid;
    return out;
}

} // namespace

// The read questions about clients, their promotion counters, payment types
// and the age-check log, over a seeded point database.
class TestClientPaymentQueries : public QObject
{
    Q_OBJECT
    std::unique_ptr<FlowBench> m_bench;

    // Values in binds fill the ? placeholders of the statement in order.
    void exec(const QString &sql, const QVariantList &binds = {}) { m_bench->exec(sql, binds); }

private Q_SLOTS:
    void initTestCase()
    {
        m_bench = std::make_unique<FlowBench>();
        // Counters refer to a discount by uuid while clients refer to it by id, so both columns
        // matter here. 'd-gone' and id 77, used below, are deliberately absent from this table.
        exec("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type, "
             "n_plus_one_quantity, is_active) VALUES (5, 'd-5', 'n_plus_one', 'Акция', 0, 0, 'e', 'io', 'c', 2, 1), "
             "(6, 'd-6', 'client_simple', 'Клиент', 1000, 0, 'e', 'io', 'percent', 0, 1)");
        // c-1 and c-2 share a phone number but only c-1 is active, so a lookup by that number has
        // one right answer. c-3 is active yet deleted, which tests the deletion filter on its own.
        // The doubled apostrophe stores O'Brien-1.
        exec("INSERT INTO client (uuid, is_active, is_male, card_number, phone_number, discount_id, deleted_at) VALUES "
             "('c-1', 1, 1, 'O''Brien-1', '+7900', 6, NULL), ('c-2', 0, 1, 'card-2', '+7900', 0, NULL), "
             "('c-3', 1, 0, 'card-3', '+7911', 77, 1700000000), ('c-4', 1, 0, 'card-4', '+7922', 0, NULL)");
        // n-3 repeats the discount and client of n-1 but is removed; its 9 and 9 would show up if
        // it were picked by mistake. n-4 has no remaining quantity at all.
        exec("INSERT INTO n_plus_one_to_client (uuid, discount_uuid, client_uuid, total_quantity, remain_quantity, "
             "created_at, deleted_at) VALUES ('n-1', 'd-5', 'c-1', 7, 1.5, 't', NULL), "
             "('n-2', 'd-gone', 'c-1', 4, 2, 't', NULL), ('n-3', 'd-5', 'c-1', 9, 9, 't', 't2'), "
             "('n-4', 'd-5', 'c-4', 1, NULL, 't', NULL)");
        // Each of ids 2, 4 and 5 fails for a different reason: inactive, a deleted_at that is 0
        // rather than NULL, and an is_active of NULL.
        exec("INSERT INTO payment_type (id, type, name, icon, is_active, deleted_at) VALUES "
             "(3, 'cash', 'Наличные', 'i', 1, NULL), (1, 'cashless', 'Карта', 'i', 1, NULL), "
             "(2, 'cash', 'Старая касса', 'i', 0, NULL), (4, 'cash', 'Удалённая', 'i', 1, 0), "
             "(5, 'Cash', 'Регистр', 'i', NULL, NULL)");
        // For order o-1 only m-2 lacks the adult flag, and m-1 is older than m-3. The single row
        // of o-2 has neither an adult flag nor a good response.
        exec("INSERT INTO max_logs (uuid, order_uuid, request_id, is_adult, response_is_ok, response_body, "
             "created_at, updated_at) VALUES ('m-1', 'o-1', 'r1', 1, 1, '{\"a\":\"b''c\"}', 1, 1), "
             "('m-2', 'o-1', 'r2', 0, 1, '', 1, 1), ('m-3', 'o-1', 'r3', 1, 1, '', 2, 2), "
             "('m-4', 'o-2', 'r4', NULL, 0, '', 2, 2)");
    }
    void cleanupTestCase() { m_bench.reset(); }

    void clients()
    {
        const ClientLogic one(QStringLiteral("c-3"));
        QCOMPARE(awaitFuture(one.client()).uuid, "c-3"); // a deleted client is still found by uuid
        QVERIFY(awaitFuture(ClientLogic(Quote).client()).uuid.isEmpty());
        QVERIFY(awaitFuture(ClientLogic(QString()).client()).uuid.isEmpty());
        // The uuid the object was built with does not narrow the list: c-3 asks and is itself
        // missing, being deleted. Inactive c-2 stays in.
        QCOMPARE(uuids(awaitFuture(one.clients())), (QStringList{"c-1", "c-2", "c-4"}));

        // By number: an apostrophe matches the stored one; inactive and deleted clients never.
        QCOMPARE(awaitFuture(one.clientByNumber("O'Brien-1")).uuid, "c-1");
        // One lookup serves both columns: the line above matched a card number, this one a phone
        // number.
        QCOMPARE(awaitFuture(one.clientByNumber("+7900")).uuid, "c-1");
        QVERIFY(awaitFuture(one.clientByNumber("card-2")).uuid.isEmpty());
        QVERIFY(awaitFuture(one.clientByNumber("card-3")).uuid.isEmpty());
        QVERIFY(awaitFuture(one.clientByNumber("x' OR '1'='1")).uuid.isEmpty());

        QCOMPARE(awaitFuture(ClientLogic("c-1").discount()).id, 6);
        QCOMPARE(awaitFuture(ClientLogic("c-3").discount()).id, 0); // its discount 77 is not stored
        QCOMPARE(awaitFuture(ClientLogic("c-4").discount()).id, 0);
        QCOMPARE(awaitFuture(ClientLogic(Quote).discount()).id, 0);
    }

    // What a client spent is read, written, journalled and merged whole, at
    // and past what an int holds.
    void spendingReadWhole_data()
    {
        // The first value is the largest a 32-bit int holds and the second is one past it. Cut to
        // 32 bits, 3,000,000,000 would turn into -1,294,967,296 and 2^40 into 0, so each kind of
        // loss is visible.
        QTest::addColumn<qint64>("spent");
        QTest::newRow("2^31 - 1") << qint64(2147483647);
        QTest::newRow("2^31") << qint64(2147483648);
        QTest::newRow("3,000,000,000") << qint64(3000000000);
        QTest::newRow("2^40") << (qint64(1) << 40);
    }
    void spendingReadWhole()
    {
        QFETCH(qint64, spent);
        exec("INSERT INTO client (uuid, is_active, is_male, total_spent) VALUES ('s-1', 1, 1, ?)", {spent});
        const Client read = awaitFuture(ClientLogic(QStringLiteral("s-1")).client());
        // Removed before the first comparison, since a failing QCOMPARE leaves the function at
        // once and the next data row inserts s-1 again.
        exec("DELETE FROM client WHERE uuid = 's-1'");
        QCOMPARE(read.total_spent, spent);
        QCOMPARE(read.toJson().value("total_spent").toInteger(), spent);

        Client merged;
        merged.fromJson(read.toJson());
        QCOMPARE(merged.total_spent, spent);
        // Built through setters rather than fromJson, so that changedJson has recorded changes to
        // report and store has something to write.
        Client changed;
        changed.setUuid(QStringLiteral("s-2"));
        changed.setTotalSpent(spent);
        QCOMPARE(changed.changedJson().value("total_spent").toInteger(), spent);

        m_bench->store(changed);
        QCOMPARE(awaitFuture(ClientLogic(QStringLiteral("s-2")).client()).total_spent, spent);
        exec("DELETE FROM client WHERE uuid = 's-2'");
    }

    void promotionCounters()
    {
        const NPlusOneToClientLogic logic{QString()};
        // The caller passes the discount's id, but the counter row holds 'd-5', so the answer
        // depends on matching id 5 to that uuid.
        const NPlusOneToClient found = awaitFuture(logic.byDiscountAndClient(5, "c-1"));
        QCOMPARE(found.uuid, "n-1");
        QCOMPARE(found.total_quantity, 7.0);
        QCOMPARE(found.remain_quantity, 1.5);
        QVERIFY(found.isValid());
        // No counter for the pair gives a record that is not valid, rather than a failure.
        QVERIFY(!awaitFuture(logic.byDiscountAndClient(5, "c-2")).isValid());
        QVERIFY(!awaitFuture(logic.byDiscountAndClient(5, Quote)).isValid());

        QStringList listed;
        for (const NPlusOneToClient &row : awaitFuture(logic.listByClient("c-1")))
            listed << row.uuid;
        QCOMPARE(listed, (QStringList{"n-1", "n-2"})); // the removed row n-3 is left out
        QVERIFY(awaitFuture(logic.listByClient(Quote)).isEmpty());

        // A row whose discount is gone is reported under key 0.
        QCOMPARE(awaitFuture(logic.nPlusOneToClientByClient("c-1")), (QMap<int, double>{{0, 2.0}, {5, 1.5}}));
        // The NULL remaining quantity of n-4 is reported as 0.0, and the discount still keeps its
        // key.
        QCOMPARE(awaitFuture(logic.nPlusOneToClientByClient("c-4")), (QMap<int, double>{{5, 0.0}}));
        QVERIFY(awaitFuture(logic.nPlusOneToClientByClient(Quote)).isEmpty());

        // On a pool thread the answer is ready when the call returns.
        QVERIFY(runOnPool([&] { return logic.listByClient("c-1").isFinished(); }));
    }

    void paymentTypes()
    {
        const PaymentTypeLogic logic(0);
        // Only active, undeleted types are listed, which leaves out 2, 4 and 5.
        QCOMPARE(awaitFuture(logic.paymentTypes()).keys(), (QList<int>{1, 3}));
        QList<int> listed;
        for (const PaymentType &type : awaitFuture(logic.types()))
            listed << type.id;
        // Sorted first so that the check does not depend on the order in which the rows arrive.
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, (QList<int>{1, 3}));
        QList<int> cash = awaitFuture(logic.paymentTypesId("cash"));
        std::sort(cash.begin(), cash.end());
        QCOMPARE(cash, (QList<int>{2, 3})); // inactive counts, deleted_at 0 does not, "Cash" is another kind
        QVERIFY(awaitFuture(logic.paymentTypesId("")).isEmpty());
        QVERIFY(awaitFuture(logic.paymentTypesId("cash' OR '1'='1")).isEmpty());
    }

    void ageChecks()
    {
        // m-2 is dropped for its adult flag of 0, leaving m-1 and m-3, with the older one first.
        const QList<MaxLog> logs = awaitFuture(MaxLogsLogic().orderMaxLogs("o-1"));
        QCOMPARE(logs.size(), 2);
        QCOMPARE(logs.first().uuid, "m-1");
        QVERIFY(logs.first().is_adult);
        QCOMPARE(logs.first().response_body, "{\"a\":\"b'c\"}");
        QVERIFY(awaitFuture(MaxLogsLogic().orderMaxLogs("o-2")).isEmpty());
        QVERIFY(awaitFuture(MaxLogsLogic().orderMaxLogs("o-1' OR '1'='1")).isEmpty());
    }

    // A statement that fails reaches the caller as the failure, not as an empty answer.
    void failedReadIsAFailure()
    {
        // Renaming makes the query itself fail while keeping the rows, so it can be undone. Qt
        // Test runs slots in declaration order, so those that need payment_type have already
        // finished.
        exec("ALTER TABLE payment_type RENAME TO payment_type_moved");
        QVERIFY(failsWith<AppException>(PaymentTypeLogic(0).paymentTypesId("cash")));
        exec("ALTER TABLE payment_type_moved RENAME TO payment_type");
    }
};

KV_TEST_GUILESS_MAIN(TestClientPaymentQueries)
#include "tst_clientpaymentqueries.moc"
