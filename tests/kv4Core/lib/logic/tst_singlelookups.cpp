/*
 * Runs the same check on every lookup of a single record by uuid that is listed here. Each data
 * row names a table, the name selects a closure, and the closure calls lookupCase with the entity
 * type and the LogicService call that belong to it. A new lookup needs an entry both in the list
 * of names and in the hash of closures.
 */
#include "../entities/entityfixtures.h"
#include "testcaseregistry.h"

#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "shared/dbexception.h"
#include "testdatabase.h"

#include <QTest>

#include <functional>

using namespace EntityFixtures;

namespace {

// Stores one record under a uuid full of quotes and SQL, looks it up through the
// query object LogicService hands out, and looks up a uuid that matches nothing.
template <typename T, typename Lookup>
void lookupCase(Lookup lookup)
{
    // Every case gets its own database, so dropping the table at the end cannot disturb the next
    // one.
    TestDatabase db;
    db.migrate();
    // If this text were pasted into a statement, it would end the string and empty the very table
    // under test. Finding the record shows that the uuid is bound as a value.
    const QString uuid = QStringLiteral("u'); DELETE FROM `%1`; --").arg(T().tableName());
    const T stored = filledEntity<T>(uuid);
    EntityRepo::insertAsGiven(stored).waitForFinished();
    LogicService logic;
    QCOMPARE(lookup(logic, uuid).result().toJson(), stored.toJson());
    // A miss is no error: the future yields an entity that is not valid and equals a
    // default-constructed one.
    const T none = lookup(logic, QStringLiteral("' OR '1'='1")).result();
    QVERIFY(!none.isValid());
    QCOMPARE(none.toJson(), T().toJson());
    db.scalar(QStringLiteral("DROP TABLE `%1`").arg(T().tableName()));
    QVERIFY_THROWS_EXCEPTION(DBException, lookup(logic, uuid).waitForFinished());
}

} // namespace

class TestSingleLookups : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookups_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *table : {"order", "receipt", "receipt_item", "receipt_item_status_at", "receipt_payment",
                                  "client", "keg", "keg_action"})
            QTest::newRow(table) << QString(table);
    }
    void lookups()
    {
        QFETCH(QString, table);
        using L = LogicService;
        static const QHash<QString, std::function<void()>> cases = {
            {"order", [] { lookupCase<Order>([](L &l, const QString &u) { return l.orderLogic(u).order(); }); }},
            {"receipt", [] { lookupCase<Receipt>([](L &l, const QString &u) { return l.receiptLogic(u).receipt(); }); }},
            {"receipt_item",
             [] { lookupCase<ReceiptItem>([](L &l, const QString &u) { return l.receiptItemLogic(u).item(); }); }},
            {"receipt_item_status_at",
             [] {
                 lookupCase<ReceiptItemStatusAt>(
                     [](L &l, const QString &u) { return l.receiptItemStatusAtlLogic(u).itemStatusAt(); });
             }},
            {"receipt_payment",
             [] {
                 lookupCase<ReceiptPayment>(
                     [](L &l, const QString &u) { return l.receiptPaymentLogic(u).receiptPayment(); });
             }},
            {"client", [] { lookupCase<Client>([](L &l, const QString &u) { return l.clientLogic(u).client(); }); }},
            {"keg", [] { lookupCase<Keg>([](L &l, const QString &u) { return l.kegLogic(u).keg(); }); }},
            {"keg_action",
             [] { lookupCase<KegAction>([](L &l, const QString &u) { return l.kegActionLogic(u).kegAction(); }); }},
        };
        // The names in lookups_data must match the keys of the hash. For an unknown key value()
        // returns an empty std::function, and calling that throws std::bad_function_call.
        cases.value(table)();
    }
};

KV_TEST_GUILESS_MAIN(TestSingleLookups)
#include "tst_singlelookups.moc"
