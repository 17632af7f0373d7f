#include "listmodelcase.h"
#include "models/kktpaymentobjectmodel.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

QString object(const QString &id, const QString &code, const QString &name = QStringLiteral("Товар"))
{
    return QStringLiteral("INSERT INTO kkt_payment_object (id, system_code, system_name, name, created_at, updated_at) "
                          "VALUES (%1, '%2', '%3', 'n-%1', 100, 200)")
        .arg(id, code, name);
}

} // namespace

class TestKktPaymentObjectModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Nothing is held before the first load.
    void emptyBeforeTheFirstLoad()
    {
        ListModelCase<KktPaymentObjectModel> c({object("1", "31")});
        QCOMPARE(c.model.rowCount(), 0);
        QVERIFY(!c.model.data(c.model.index(0), 257).isValid());
        QVERIFY(!c.model.kktPaymentObjectById(1).isValid());
    }

    // Rows keyed by id, ascending whatever the table's order; rows without an
    // id collapse into one entry of id 0 holding the row read last; a code
    // that is no number reads as 0.
    void loads_data()
    {
        addLoadColumns();
        QTest::newRow("empty") << QStringList() << QString();
        QTest::newRow("ascending id") << QStringList{object("30", "1"), object("4", "31"), object("12", "33")}
                                      << "4,12,30";
        QTest::newRow("no id collapses") << QStringList{object("NULL", "1"), object("2", "1"), object("NULL", "7")}
                                         << "0,2";
    }
    void loads() { checkLoad<KktPaymentObjectModel>(); }

    void rolesAndLookup()
    {
        ListModelCase<KktPaymentObjectModel> c(
            {object("4", "31", "Товар с маркировкой"), object("NULL", "1"), object("NULL", "7"), object("9", "код")});
        QCOMPARE(c.error, QString());
        QCOMPARE(c.reload(), 1);
        const QModelIndex row = c.model.index(1);
        QCOMPARE(c.model.data(row, 257), QVariant(4));
        QCOMPARE(c.model.data(row, 258), QVariant(31));
        QCOMPARE(c.model.data(row, 259), QVariant(QStringLiteral("Товар с маркировкой")));
        QCOMPARE(c.model.data(row, 260), QVariant(QStringLiteral("n-4")));
        QCOMPARE(c.model.data(row, 261), QVariant(qint64(100)));
        QCOMPARE(c.model.data(row, 262), QVariant(qint64(200)));
        for (const int role : {int(Qt::DisplayRole), 256, 263})
            QVERIFY(!c.model.data(row, role).isValid());
        QVERIFY(!c.model.data(c.model.index(-1), 257).isValid());
        QVERIFY(!c.model.data(c.model.index(c.model.rowCount()), 257).isValid());

        // The entry of id 0 holds the row read last.
        QCOMPARE(c.model.data(c.model.index(0), 258), QVariant(7));
        QCOMPARE(c.model.kktPaymentObjectById(9).system_code, 0);
        // The marking-code checks look objects up from the pool threads.
        const KktPaymentObject found = runOnPool([&c] { return c.model.kktPaymentObjectById(4); });
        QCOMPARE(found.system_code, 31);
        QVERIFY(!runOnPool([&c] { return c.model.kktPaymentObjectById(5); }).isValid());
    }

    // Every form of update reloads the whole table; the purge deletes nothing.
    void everyUpdateReloadsAndNothingIsPurged()
    {
        ListModelCase<KktPaymentObjectModel> c({object("1", "1")});
        awaitFuture(c.model.update(QStringLiteral("x")));
        QCOMPARE(c.listed(), QStringLiteral("1"));
        QCOMPARE(execAll(c.db, {object("2", "1")}), QString());
        awaitFuture(c.model.update(QString()));
        QCOMPARE(c.listed(), QStringLiteral("1,2"));
        QCOMPARE(execAll(c.db, {object("3", "1")}), QString());
        awaitFuture(c.model.update());
        QCOMPARE(c.listed(), QStringLiteral("1,2,3"));

        const VoidFuture purge = c.model.removeOldEntity(30);
        QVERIFY(purge.isFinished());
        QCOMPARE(storedColumn(c.db, QStringLiteral("kkt_payment_object")), QStringLiteral("1,2,3"));
    }
};

KV_TEST_GUILESS_MAIN(TestKktPaymentObjectModel)
#include "tst_kktpaymentobjectmodel.moc"
