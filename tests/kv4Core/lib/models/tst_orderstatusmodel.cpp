/*
 * Checks OrderStatusModel: a reload takes in the active statuses by ascending id, lookups by name
 * work on those loaded rows, and a purge leaves the table alone. Statements from status() fill the
 * table, and ListModelCase brings the database and the model together. Before reload() the lookups
 * answer with id 0, row -1 or an empty name. Unlike the names, which are quoted by the helper,
 * colour and activity are passed as SQL.
 */
#include "listmodelcase.h"
#include "models/orderstatusmodel.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// active and color are raw SQL, so "NULL" can be stored in either. %1 occurs twice, so the id also
// ends the title: id 7 gives "Заголовок 7".
QString status(int id, const QString &name, const QString &active = QStringLiteral("1"),
               const QString &color = QStringLiteral("'#00ff00'"))
{
    // This form of arg() takes strings only, hence QString::number. The values follow the markers,
    // so color comes before active, the reverse of the parameters.
    return QStringLiteral("INSERT INTO order_status (id, name, title, color, is_active, created_at, updated_at) "
                          "VALUES (%1, '%2', 'Заголовок %1', %3, %4, 1, 2)")
        .arg(QString::number(id), name, color, active);
}

} // namespace

// The expected lists in loads_data() hold names, not ids.
class TestOrderStatusModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Only active statuses, ascending by id whatever the table's order.
    void loads_data()
    {
        addLoadColumns();
        QTest::newRow("empty") << QStringList() << QString();
        QTest::newRow("ascending id") << QStringList{status(5, "packaged"), status(2, "new"), status(9, "done")}
                                      << "new,packaged,done";
        // A NULL in is_active counts as inactive, just as 0 does.
        QTest::newRow("inactive and NULL left out")
            << QStringList{status(1, "a", "0"), status(2, "b", "NULL"), status(3, "c")} << "c";
    }
    void loads() { checkLoad<OrderStatusModel>(); }

    void roles()
    {
        ListModelCase<OrderStatusModel> c({status(1, "new"), status(2, "plain", "1", "NULL")});
        QCOMPARE(c.model.roleNames(), (QHash<int, QByteArray>{
                                          {257, "nameRole"}, {258, "textRole"}, {259, "colorRole"}, {260, "activeRole"}}));
        c.reload();
        QCOMPARE(c.model.data(c.model.index(0), 257), QVariant(QStringLiteral("new")));
        QCOMPARE(c.model.data(c.model.index(0), 258), QVariant(QStringLiteral("Заголовок 1")));
        QCOMPARE(c.model.data(c.model.index(0), 259), QVariant(QStringLiteral("#00ff00")));
        QCOMPARE(c.model.data(c.model.index(0), 260), QVariant(true));
        // A NULL colour reads as an empty string, so the variant is still valid.
        QCOMPARE(c.model.data(c.model.index(1), 259), QVariant(QString()));
        // Two rows are loaded, so -1 and 2 are the nearest rows outside.
        for (const int row : {-1, 2})
            QVERIFY(!c.model.data(c.model.index(row), 257).isValid());
        for (const int role : {256, 261})
            QVERIFY(!c.model.data(c.model.index(0), role).isValid());
    }

    // Exact, case-sensitive names; a shared name finds the lower id.
    void lookups()
    {
        // Id 1 is inactive and is not loaded, which leaves ids 3, 5 and 7 in rows 0, 1 and 2. Both
        // 3 and 5 are called "packaged", so the lookup has to settle for one.
        ListModelCase<OrderStatusModel> c(
            {status(7, "ready"), status(3, "packaged"), status(5, "packaged"), status(1, "new", "0")});
        QCOMPARE(c.model.orderStatusByName(QStringLiteral("packaged")).id, 0);
        QCOMPARE(c.model.indexOfName(QStringLiteral("packaged")), -1);
        QCOMPARE(c.model.firstActiveName(), QString());
        c.reload();
        QCOMPARE(c.model.orderStatusByName(QStringLiteral("packaged")).id, 3);
        QCOMPARE(c.model.indexOfName(QStringLiteral("packaged")), 0);
        QCOMPARE(c.model.indexOfName(QStringLiteral("ready")), 2);
        QCOMPARE(c.model.orderStatusByName(QStringLiteral("Packaged")).id, 0);
        QCOMPARE(c.model.indexOfName(QStringLiteral("READY")), -1);
        // The status exists in the table, but lookups see only what was loaded.
        QCOMPARE(c.model.orderStatusByName(QStringLiteral("new")).id, 0);
        // Id 1 is skipped as inactive, so the first name comes from id 3.
        QCOMPARE(c.model.firstActiveName(), QStringLiteral("packaged"));
        // The same lookup is made from a pool thread and must give the same answer there.
        QCOMPARE(runOnPool([&c] { return c.model.orderStatusByName(QStringLiteral("ready")).title; }),
                 QStringLiteral("Заголовок 7"));
    }

    // Statuses are never purged.
    void purgeDoesNothing()
    {
        ListModelCase<OrderStatusModel> c({status(1, "new")});
        // The future must be finished on return, so it is checked without waiting. Neither 30 nor
        // 0 may make a difference to the stored row.
        for (const int day : {30, 0}) {
            const VoidFuture purge = c.model.removeOldEntity(day);
            QVERIFY(purge.isFinished());
        }
        QCOMPARE(storedColumn(c.db, QStringLiteral("order_status")), QStringLiteral("1"));
    }
};

KV_TEST_GUILESS_MAIN(TestOrderStatusModel)
#include "tst_orderstatusmodel.moc"
