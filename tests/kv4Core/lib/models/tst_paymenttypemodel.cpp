/*
 * Checks PaymentTypeModel: a reload takes in types that are active and not removed, ordered by
 * creation time, and a purge deletes removed types that no receipt payment refers to. The helpers
 * write INSERT statements, ListModelCase or the checkLoad and checkPurge helpers run the model
 * over them, and rows exist only after a reload. Activity and removal are separate states: both
 * hide a type from the list, but only removal lets it be purged.
 */
#include "listmodelcase.h"
#include "models/paymenttypemodel.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// The parameters stand in a different order from the columns: createdAt is second here but fills
// %3. Each arg() call replaces the lowest marker left, so the order of the calls below matters.
// deletedAt is raw SQL.
QString paymentType(int id, int createdAt, int active = 1, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO payment_type (id, type, name, is_fiscal, is_active, icon, image, created_at, "
                          "deleted_at) VALUES (%1, 'cash', 'Наличные', 1, %2, 'cash.svg', 'cash.png', %3, %4)")
        .arg(id)
        .arg(active)
        .arg(createdAt)
        .arg(deletedAt);
}

// Refers to the type by its numeric id; the uuid is quoted here, so it is passed bare.
QString payment(const QString &uuid, int paymentTypeId)
{
    return QStringLiteral("INSERT INTO receipt_payment (uuid, payment_type_id, receipt_uuid, amount) "
                          "VALUES ('%1', %2, 'r-1', 100)")
        .arg(uuid)
        .arg(paymentTypeId);
}

} // namespace

// The expected columns of both _data slots hold ids, in list order for loads().
class TestPaymentTypeModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Neither the active flag nor the times have a role.
    void rolesNameTheFields()
    {
        ListModelCase<PaymentTypeModel> c({paymentType(3, 10)});
        // Six consecutive roles, 257 to 262, so the checks on 256 and 263 below cover both ends.
        QCOMPARE(c.model.roleNames(), (QHash<int, QByteArray>{{257, "idRole"},
                                                              {258, "typeRole"},
                                                              {259, "nameRole"},
                                                              {260, "isFiscalRole"},
                                                              {261, "iconRole"},
                                                              {262, "imageRole"}}));
        QCOMPARE(c.reload(), 1);
        const QModelIndex row = c.model.index(0);
        QCOMPARE(c.model.data(row, 257), QVariant(3));
        QCOMPARE(c.model.data(row, 258), QVariant(QStringLiteral("cash")));
        QCOMPARE(c.model.data(row, 260), QVariant(true));
        QCOMPARE(c.model.data(row, 261), QVariant(QStringLiteral("cash.svg")));
        QCOMPARE(c.model.data(row, 262), QVariant(QStringLiteral("cash.png")));
        QVERIFY(!c.model.data(row, 256).isValid());
        QVERIFY(!c.model.data(row, 263).isValid());
    }

    // Active payment types that are not removed, oldest first.
    void loads_data()
    {
        addLoadColumns();
        QTest::newRow("empty") << QStringList() << QString();
        // The creation times 30, 10 and 20 give the order 2, 3, 1, which neither the ids nor the
        // insertion order would produce.
        QTest::newRow("oldest first") << QStringList{paymentType(1, 30), paymentType(2, 10), paymentType(3, 20)}
                                      << "2,3,1";
        QTest::newRow("inactive never") << QStringList{paymentType(1, 10, 0), paymentType(2, 20)} << "2";
        QTest::newRow("removed never") << QStringList{paymentType(1, 10, 1, "500"), paymentType(2, 20)} << "2";
    }
    void loads() { checkLoad<PaymentTypeModel>(); }

    // Removed payment types go unless a receipt payment names them.
    void purges_data()
    {
        addPurgeColumns();
        QTest::newRow("removed, unpaid") << QStringList{paymentType(1, 1, 1, "5"), paymentType(2, 1)} << "2";
        QTest::newRow("removed, paid with") << QStringList{paymentType(1, 1, 1, "5"), payment("p-1", 1)} << "1";
        // Inactive types are left out of the list but stay stored, since deleted_at is NULL.
        QTest::newRow("inactive, unpaid") << QStringList{paymentType(1, 1, 0)} << "1";
        // Both types are removed and a payment names only type 2. Type 1 must go, so the payment
        // has to be matched by type, not merely exist.
        QTest::newRow("payments of another type")
            << QStringList{paymentType(1, 1, 1, "5"), paymentType(2, 1, 1, "5"), payment("p-1", 2)} << "2";
    }
    void purges() { checkPurge<PaymentTypeModel>(QStringLiteral("payment_type")); }

    void looksUpByRow()
    {
        // Type 2 is older, so it takes row 0 although its id is higher.
        ListModelCase<PaymentTypeModel> c({paymentType(1, 20), paymentType(2, 10)});
        c.reload();
        QCOMPARE(c.model.paymentTypeAt(0).id, 2);
        QCOMPARE(c.model.paymentTypeAt(1).id, 1);
        const PaymentType outside = c.model.paymentTypeAt(c.model.rowCount());
        QCOMPARE(outside.id, 0);
        // A row out of range gives a default type whose is_active is true, so that flag cannot
        // show that nothing was found; the id 0 can.
        QVERIFY(outside.is_active);
        QCOMPARE(c.model.paymentTypeAt(-1).id, 0);
    }
};

KV_TEST_GUILESS_MAIN(TestPaymentTypeModel)
#include "tst_paymenttypemodel.moc"
