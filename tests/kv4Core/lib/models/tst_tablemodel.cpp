/*
 * Checks TableModel's roles, loading, purge and uuid lookup against rows written as raw SQL. The
 * two helpers build INSERT statements, and ListModelCase or the shared checkLoad and checkPurge
 * run them and drive the model. For loading and purging, a _data slot lists the statements with
 * the ids expected afterwards, and the slot of the same name runs once for each such row.
 */
#include "listmodelcase.h"
#include "models/tablemodel.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// uuid and deletedAt go in unquoted, so the caller passes SQL: "'a'" for a text value, "NULL" for
// none. The id is used twice, as the key and in the name, so id 7 gives the name ending in 7.
QString table(int id, const QString &uuid, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests, "
                          "created_at, deleted_at) VALUES (%1, %2, 'h-1', 'Стол %1', 120, 40.5, 80, 60, 'round', 4, "
                          "100, %3)")
        .arg(id)
        .arg(uuid, deletedAt);
}

// Here uuid gets its quotes from the statement, while tableUuid and deletedAt are raw SQL and may
// be NULL. The backticks are needed because order is an SQL keyword.
QString order(const QString &uuid, const QString &tableUuid, const QString &deletedAt = QStringLiteral("NULL"),
              int closed = 0)
{
    return QStringLiteral("INSERT INTO `order` (uuid, shift_uuid, table_uuid, deleted_at, is_closed) "
                          "VALUES ('%1', 's-1', %2, %3, %4)")
        .arg(uuid, tableUuid, deletedAt)
        .arg(closed);
}

} // namespace

class TestTableModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One role per field; the place and size are real numbers, also when
    // stored as whole ones.
    void rolesNameTheFields()
    {
        ListModelCase<TableModel> c({table(7, "'t-7'")});
        // The numbers are pinned as well as the names; they start one above Qt::UserRole, which is
        // 256.
        QCOMPARE(c.model.roleNames(),
                 (QHash<int, QByteArray>{{257, "idRole"},
                                         {258, "uuidRole"},
                                         {259, "hallUuidRole"},
                                         {260, "nameRole"},
                                         {261, "xRole"},
                                         {262, "yRole"},
                                         {263, "widthRole"},
                                         {264, "heightRole"},
                                         {265, "shapeRole"},
                                         {266, "maxGuestRole"}}));
        QCOMPARE(c.reload(), 1);
        const QModelIndex row = c.model.index(0);
        QCOMPARE(c.model.data(row, 257), QVariant(7));
        QCOMPARE(c.model.data(row, 258), QVariant(QStringLiteral("t-7")));
        QCOMPARE(c.model.data(row, 259), QVariant(QStringLiteral("h-1")));
        QCOMPARE(c.model.data(row, 260), QVariant(QStringLiteral("Стол 7")));
        QCOMPARE(c.model.data(row, 261), QVariant(120.0));
        // QVariant compares numbers across types, so an integer 120 would pass the line above;
        // only the type check tells them apart.
        QCOMPARE(c.model.data(row, 261).typeId(), QMetaType::Double);
        QCOMPARE(c.model.data(row, 262), QVariant(40.5));
        QCOMPARE(c.model.data(row, 263), QVariant(80.0));
        QCOMPARE(c.model.data(row, 265), QVariant(QStringLiteral("round")));
        QCOMPARE(c.model.data(row, 266), QVariant(4));
        // 256 and 267 lie just outside the range 257 to 266 on either side.
        QVERIFY(!c.model.data(row, 256).isValid());
        QVERIFY(!c.model.data(row, 267).isValid());
    }

    // The tables that are not removed, in the table's order.
    void loads_data()
    {
        addLoadColumns();
        QTest::newRow("empty") << QStringList() << QString();
        // Neither the ids 3, 1, 2 nor the uuids c, a, b are sorted, so sorting by either would
        // change the result.
        QTest::newRow("table order") << QStringList{table(3, "'c'"), table(1, "'a'"), table(2, "'b'")} << "3,1,2";
        QTest::newRow("removed never") << QStringList{table(1, "'a'", "500"), table(2, "'b'")} << "2";
    }
    void loads() { checkLoad<TableModel>(); }

    // Removed tables go unless an order (any order) names them.
    void purges_data()
    {
        addPurgeColumns();
        QTest::newRow("removed, no order") << QStringList{table(1, "'a'", "500"), table(2, "'b'")} << "2";
        // The order still points at the removed table, so its row has to stay; the next case shows
        // that this holds even when the order itself is closed and removed.
        QTest::newRow("removed, ordered") << QStringList{table(1, "'a'", "500"), order("o-1", "'a'")} << "1";
        QTest::newRow("removed, closed removed order")
            << QStringList{table(1, "'a'", "500"), order("o-1", "'a'", "900", 1)} << "1";
        QTest::newRow("live, no order") << QStringList{table(1, "'a'")} << "1";
        // An order with a NULL table_uuid must not protect table 1. In SQL, NOT IN over a set
        // containing NULL is not true for any row, so a purge written that way would delete
        // nothing here.
        QTest::newRow("orders without a table")
            << QStringList{table(1, "'a'", "500"), order("o-1", "NULL"), order("o-2", "'b'")} << QString();
    }
    void purges() { checkPurge<TableModel>(QStringLiteral("table")); }

    void looksUpByUuid()
    {
        // Uuids that differ only in case, plus a row with none, show that matching is exact.
        ListModelCase<TableModel> c({table(1, "'a'"), table(2, "NULL"), table(3, "'A'")});
        c.reload();
        QCOMPARE(c.model.tableByUuid(QStringLiteral("A")).id, 3);
        QCOMPARE(c.model.tableByUuid(QStringLiteral("a")).id, 1);
        // A trailing space is enough to miss, and a miss returns an entry with id 0.
        QCOMPARE(c.model.tableByUuid(QStringLiteral("a ")).id, 0);
        // A null string finds the row whose uuid is NULL instead of counting as a miss, so callers
        // can get a real table back for it.
        QCOMPARE(c.model.tableByUuid(QString()).id, 2);
        QCOMPARE(c.model.tableByUuid(QStringLiteral("")).id, 2);
    }
};

KV_TEST_GUILESS_MAIN(TestTableModel)
#include "tst_tablemodel.moc"
