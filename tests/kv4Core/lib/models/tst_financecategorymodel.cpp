/*
 * Covers the finance category list: which rows it loads, how roles expose them, what the purge
 * deletes and how lookup by id behaves. Rows are written straight into the tables as SQL, and the
 * model sees them only after a reload. Loading and purging follow different rules: the terminal
 * flag decides what is listed but not what is deleted, and use by a shift transaction protects a
 * removed category from the purge without listing it.
 */
#include "listmodelcase.h"
#include "models/financecategorymodel.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// The parameters put allowed before active, while the SQL takes active first, so keep the arg()
// order below in step with the columns. deletedAt is inserted unquoted, as NULL or a number.
QString category(int id, int allowed = 1, int active = 1, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO finance_category (id, parent_id, name, is_active, allow_replenishment, "
                          "allow_expense, allow_transfer, allow_in_terminal, created_at, updated_at, deleted_at) "
                          "VALUES (%1, 9, 'Статья %1', %2, 1, 0, 1, %3, 100, 200, %4)")
        .arg(id)
        .arg(active)
        .arg(allowed)
        .arg(deletedAt);
}

QString transaction(const QString &uuid, const QString &categoryId)
{
    // The uuid is quoted but the category id is not, so passing "NULL" stores a real NULL.
    return QStringLiteral("INSERT INTO shift_transaction (uuid, shift_uuid, type, finance_category_id, amount, "
                          "created_at) VALUES ('%1', 's-1', 'income', %2, 100, 1)")
        .arg(uuid, categoryId);
}

} // namespace

class TestFinanceCategoryModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rolesNameTheFields()
    {
        // Inactive on purpose: with the fixed 1, 0, 1 of the allow flags, the four boolean roles
        // alternate between false and true, so two neighbours that were swapped would be noticed.
        ListModelCase<FinanceCategoryModel> c({category(4, 1, 0)});
        // The whole hash is compared, so an extra role fails as well as a missing one. The
        // terminal flag has no role.
        QCOMPARE(c.model.roleNames(), (QHash<int, QByteArray>{{257, "idRole"},
                                                              {258, "parentIdRole"},
                                                              {259, "nameRole"},
                                                              {260, "isActiveRole"},
                                                              {261, "allowReplenishmentRole"},
                                                              {262, "allowExpenseRole"},
                                                              {263, "allowTransferRole"},
                                                              {264, "createdAtRole"},
                                                              {265, "updatedAtRole"},
                                                              {266, "deletedAtRole"}}));
        QCOMPARE(c.reload(), 1);
        const QModelIndex row = c.model.index(0);
        QCOMPARE(c.model.data(row, 257), QVariant(4));
        QCOMPARE(c.model.data(row, 258), QVariant(9));
        QCOMPARE(c.model.data(row, 259), QVariant(QStringLiteral("Статья 4")));
        QCOMPARE(c.model.data(row, 260), QVariant(false));
        QCOMPARE(c.model.data(row, 261), QVariant(true));
        QCOMPARE(c.model.data(row, 262), QVariant(false));
        QCOMPARE(c.model.data(row, 263), QVariant(true));
        QCOMPARE(c.model.data(row, 265), QVariant(qint64(200)));
        // A NULL removal time is served as 0, not as an invalid value.
        QCOMPARE(c.model.data(row, 266), QVariant(qint64(0)));
        QVERIFY(!c.model.data(row, 267).isValid());
    }

    // Categories allowed in the terminal that are not removed, inactive ones
    // too, in the table's order.
    void loads_data()
    {
        // Columns have to exist before newRow() is used; each row below gives the INSERTs and then
        // the ids expected, in list order.
        addLoadColumns();
        QTest::newRow("empty") << QStringList() << QString();
        // The order 3,1,2 is kept as inserted, which shows that the list isn't sorted by id.
        QTest::newRow("table order") << QStringList{category(3), category(1), category(2)} << "3,1,2";
        // The flag must be exactly 1: category 2 carries the value 2 and is left out just like the
        // 0 of category 1.
        QTest::newRow("not allowed never") << QStringList{category(1, 0), category(2, 2), category(3)} << "3";
        QTest::newRow("inactive too") << QStringList{category(1, 1, 0), category(2)} << "1,2";
        QTest::newRow("removed never") << QStringList{category(1, 1, 1, "500"), category(2)} << "2";
    }
    void loads() { checkLoad<FinanceCategoryModel>(); }

    // Removed categories go unless a shift transaction names them.
    void purges_data()
    {
        addPurgeColumns();
        QTest::newRow("removed, unused") << QStringList{category(1, 1, 1, "5"), category(2)} << "2";
        QTest::newRow("removed, used") << QStringList{category(1, 1, 1, "5"), transaction("t-1", "1")} << "1";
        // Only the removal time makes a category eligible, so one that is merely not allowed in
        // the terminal survives.
        QTest::newRow("not allowed, unused") << QStringList{category(1, 0)} << "1";
        // A NULL among the used ids must not protect everything. In SQL a plain NOT IN over a list
        // containing NULL is never true and would delete nothing.
        QTest::newRow("transactions without a category")
            << QStringList{category(1, 1, 1, "5"), transaction("t-1", "NULL")} << QString();
    }
    void purges() { checkPurge<FinanceCategoryModel>(QStringLiteral("finance_category")); }

    void looksUpById()
    {
        ListModelCase<FinanceCategoryModel> c({category(1), category(2, 0), category(3, 1, 1, "5")});
        // Nothing has been loaded yet, so even an existing id gives an entry with id 0, the sign
        // for "not found".
        QCOMPARE(c.model.financeCategoryById(1).id, 0);
        c.reload();
        QCOMPARE(c.model.financeCategoryById(1).name, QStringLiteral("Статья 1"));
        // Categories 2 and 3 are stored but not listed; the lookup sees just what the model
        // loaded.
        QCOMPARE(c.model.financeCategoryById(2).id, 0);
        QCOMPARE(c.model.financeCategoryById(3).id, 0);
    }
};

KV_TEST_GUILESS_MAIN(TestFinanceCategoryModel)
#include "tst_financecategorymodel.moc"
