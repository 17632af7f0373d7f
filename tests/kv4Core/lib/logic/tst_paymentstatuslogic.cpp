/*
 * Reads payments and order statuses through LogicService and compares them with rows known from
 * the order fixture. The service is never handed a database: it is default-constructed, and the
 * tests merely keep a TestDatabase open in m_db while they call it. Payment cases are written as
 * text, an operation name followed by its arguments, which payments() splits and dispatches. The
 * last test swaps the shared database for a fresh one, so tests that need the fixture rows must
 * run before it.
 */
#include "entities/orderstatus.h"
#include "entities/receipt.h"
#include "entities/receiptpayment.h"
#include "logic/logicservice.h"
#include "orderfixture.h"
#include "queryresults.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QTest>

#include <memory>

using namespace QueryResults;

// Receipt payments and the order status vocabulary.
class TestPaymentStatusLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_db = OrderFixture::standardDatabase(); }
    // After firstActive() the pointer is already empty, and resetting it again does nothing.
    void cleanupTestCase() { m_db.reset(); }

    void payments_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("payments");
        QTest::newRow("live payments of a receipt") << "byReceipt r1-full-open" << QStringList{"p-full-open"};
        // The payment is matched by its receipt uuid alone, so it is found although no such
        // receipt exists.
        QTest::newRow("of a receipt without its row") << "byReceipt r-missing" << QStringList{"p-orphan"};
        // The repeated receipt must not repeat its payment: the lists are compared with their
        // duplicates, so a second p-full-open would fail.
        QTest::newRow("of several receipts, each once")
            << "listByReceipts r1-full-open r1-advance r1-full-open" << QStringList{"p-advance", "p-full-open"};
        QTest::newRow("of no receipt") << "listByReceipts" << QStringList{};
        // Reading by the payment's own uuid ignores the deletion mark, while the byReceipt case
        // above leaves this same payment out.
        QTest::newRow("deleted payment") << "receiptPayment p-full-open-deleted" << QStringList{"p-full-open-deleted"};
        QTest::newRow("no payment") << "receiptPayment p-none" << QStringList{};
        QTest::newRow("every live payment")
            << "receiptPayments"
            << QStringList{"p-advance", "p-full-deleted-rcpt", "p-full-open", "p-full-paid", "p-orphan", "p-prepay",
                           "p-return"};
    }
    void payments()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, payments);
        QStringList words = operation.split(' ');
        // What stays in words are the arguments: "byReceipt r1-full-open" leaves one, and a bare
        // "listByReceipts" leaves the empty list that its case needs.
        const QString name = words.takeFirst();
        // The held uuid plays no part but in receiptPayment().
        const ReceiptPaymentLogic logic =
            m_logic.receiptPaymentLogic(name == "receiptPayment" ? words.value(0) : "p-advance");
        QStringList got;
        if (name == "byReceipt")
            got = uuids(logic.byReceipt(words.value(0)));
        else if (name == "listByReceipts")
            got = uuids(logic.listByReceipts(words));
        else if (name == "receiptPayment")
            got = uuids(logic.receiptPayment());
        else
            got = uuids(logic.receiptPayments());
        // Sorting both sides leaves the order of the rows untested.
        QCOMPARE(sorted(got), sorted(payments));
    }

    void deletedPaymentKeepsItsMark()
    {
        const ReceiptPayment payment = m_logic.receiptPaymentLogic("p-full-open-deleted").receiptPayment().result();
        QCOMPARE(payment.deleted_at, qlonglong(1150));
        QCOMPARE(payment.amount, 50);
    }

    void orderStatus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::newRow("active") << "packaged" << 5;
        QTest::newRow("inactive") << "created" << 1;
        // An unknown name yields a status with id 0, which orderStatus() takes as the sign of no
        // row.
        QTest::newRow("none") << "given" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void orderStatus()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        const OrderStatus status = m_logic.orderStatusLogic(name).orderStatus().result();
        QCOMPARE(status.id, id);
        // With id 0 the name must come back empty, not as the name that was asked for.
        QCOMPARE(status.name, id ? name : QString());
        // Id 5 is the one active status among these cases; another active case would need this
        // condition widened.
        QCOMPARE(status.is_active, id == 5);
    }

    // The active status with the smallest id; "created" when none is active.
    // Opens databases of its own after reading the shared one: keep it last.
    void firstActive()
    {
        QCOMPARE(m_logic.orderStatusLogic("").firstActive().result(), QString("cooking"));
        // The name held by the logic object has no effect: "packaged" is active too, but its id 5
        // is larger than that of "cooking".
        QCOMPARE(m_logic.orderStatusLogic("packaged").firstActive().result(), QString("cooking"));
        m_db.reset();
        TestDatabase db;
        db.migrate();
        QCOMPARE(m_logic.orderStatusLogic("").firstActive().result(), QString("created"));
        OrderFixture f(db);
        // The single inactive row must not be picked up as a fallback, so the answer stays
        // "created" and does not become "waiting".
        f.row("order_status", {{"id", 2}, {"name", "waiting"}, {"is_active", 0}});
        QCOMPARE(m_logic.orderStatusLogic("").firstActive().result(), QString("created"));
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    LogicService m_logic;
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
KV_TEST_GUILESS_MAIN(TestPaymentStatusLogic)
#include "tst_paymentstatuslogic.moc"
