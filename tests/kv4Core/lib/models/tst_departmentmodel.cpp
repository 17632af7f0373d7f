/*
 * Checks a list model of departments against a test database: field roles, loading, purging of
 * removed rows and lookups by id or position. The helpers build INSERT statements that seed each
 * case, and the list stays empty until a reload reads them. Loading and purging are table-driven:
 * the data functions give the setup statements and the expected ids, and shared check templates do
 * the work.
 */
#include "listmodelcase.h"
#include "models/departmentmodel.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// The deletedAt text goes into the SQL unquoted, so the default becomes a real NULL (a live
// department) and "500" becomes a number (a removed one).
QString department(int id, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO department (id, name, created_at, updated_at, deleted_at) "
                          "VALUES (%1, 'Отдел %1', 100, 200, %2)")
        .arg(id)
        .arg(deletedAt);
}

// The department id is text for the same reason: "NULL" makes a position that belongs to no
// department.
QString menu(int id, const QString &departmentId)
{
    return QStringLiteral("INSERT INTO menu (id, uuid, department_id, name, price, is_bulk, is_active, is_free_price, "
                          "sort_position, created_at, updated_at) VALUES (%1, 'm-%1', %2, 'Блюдо', 100, 0, 1, 0, 1, 1, 1)")
        .arg(id)
        .arg(departmentId);
}

} // namespace

class TestDepartmentModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rolesNameTheFields()
    {
        ListModelCase<DepartmentModel> c({department(4)});
        QCOMPARE(c.model.roleNames(), (QHash<int, QByteArray>{{257, "idRole"},
                                                              {258, "nameRole"},
                                                              {259, "createdAtRole"},
                                                              {260, "updatedAtRole"},
                                                              {261, "deletedAtRole"}}));
        QCOMPARE(c.reload(), 1);
        const QModelIndex row = c.model.index(0);
        QCOMPARE(c.model.data(row, 257), QVariant(4));
        QCOMPARE(c.model.data(row, 258), QVariant(QStringLiteral("Отдел 4")));
        QCOMPARE(c.model.data(row, 259), QVariant(qint64(100)));
        // A NULL deletion time is read as 0, not as an invalid value, so live departments carry 0
        // in this role.
        QCOMPARE(c.model.data(row, 261), QVariant(qint64(0)));
        // 256 and 262 lie just outside the valid roles 257 to 261, and row 1 is just past the
        // single loaded row; each must give an invalid value.
        QVERIFY(!c.model.data(row, 256).isValid());
        QVERIFY(!c.model.data(row, 262).isValid());
        QVERIFY(!c.model.data(c.model.index(1), 257).isValid());
    }

    // Every row, removed ones too, in the table's order.
    void loads_data()
    {
        addLoadColumns();
        QTest::newRow("empty") << QStringList() << QString();
        // Inserted as 3, 1, 2 and expected back the same way, so a load that sorted by id would
        // fail here.
        QTest::newRow("table order") << QStringList{department(3), department(1), department(2)} << "3,1,2";
        QTest::newRow("removed too") << QStringList{department(1, "500"), department(2)} << "1,2";
    }
    void loads() { checkLoad<DepartmentModel>(); }

    // Only removed departments that no menu position belongs to go; the list
    // keeps its rows until the next update.
    void purges_data()
    {
        addPurgeColumns();
        QTest::newRow("removed, unused") << QStringList{department(1, "500"), department(2)} << "2";
        QTest::newRow("removed, on the menu") << QStringList{department(1, "500"), menu(1, "1")} << "1";
        QTest::newRow("live, unused") << QStringList{department(1)} << "1";
        // The NULL matters: in SQL, NOT IN over a list containing NULL is never true, so a purge
        // written that way would delete nothing. Department 1 must still go, while 2 is kept by
        // its menu position.
        QTest::newRow("menu without a department")
            << QStringList{department(1, "500"), department(2, "500"), menu(1, "NULL"), menu(2, "2")} << "2";
    }
    void purges() { checkPurge<DepartmentModel>(QStringLiteral("department")); }

    // The lookup by id goes through the index, which follows every reload.
    void looksUpById()
    {
        ListModelCase<DepartmentModel> c({department(5), department(9)});
        // Nothing has been loaded yet, so even a stored id yields a default department with id 0,
        // the same answer as for an unknown id or a position out of range.
        QCOMPARE(c.model.departmentById(5).id, 0);
        c.reload();
        QCOMPARE(c.model.departmentById(9).name, QStringLiteral("Отдел 9"));
        QCOMPARE(c.model.departmentById(7).id, 0);
        QCOMPARE(c.model.departmentAt(0).id, 5);
        QCOMPARE(c.model.departmentAt(-1).id, 0);
        QCOMPARE(c.model.departmentAt(2).id, 0);
        // Removing the first row moves department 9 from position 1 to 0. An index kept from the
        // earlier load would still point at position 1, now past the end, so the lookups below
        // prove it was rebuilt.
        QCOMPARE(execAll(c.db, {QStringLiteral("DELETE FROM department WHERE id = 5")}), QString());
        c.reload();
        QCOMPARE(c.model.departmentById(9).id, 9);
        QCOMPARE(c.model.departmentById(5).id, 0);
        QCOMPARE(c.model.departmentAt(0).id, 9);
    }
};

KV_TEST_GUILESS_MAIN(TestDepartmentModel)
#include "tst_departmentmodel.moc"
