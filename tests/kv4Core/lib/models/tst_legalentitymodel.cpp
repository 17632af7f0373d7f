/*
 * Checks LegalEntityModel against a database filled by plain INSERT statements: which rows a
 * reload brings in and in what order, which removed ones a purge deletes, and how lookups answer.
 * The helpers build the statements, ListModelCase takes them and holds the model, and the model
 * has no rows until reload() has run. checkLoad and checkPurge work through the cases that the
 * matching _data slots add. A lookup that finds nothing returns an entity with id 0.
 */
#include "listmodelcase.h"
#include "models/legalentitymodel.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// uuid and deletedAt go in as raw SQL, so the caller supplies the quotes: "'a'" stores a text,
// "NULL" stores none. The role test relies on the fixed values, such as parent_id 3 and created_at
// 100.
QString legalEntity(int id, const QString &uuid, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO legal_entity (id, uuid, parent_id, type, taxation, name, reverse_name, inn, "
                          "kpp, legal_address, post_address, created_at, updated_at, deleted_at) VALUES (%1, %2, 3, "
                          "'ooo', 'osn', 'ООО Ромашка', 'Ромашка ООО', '7700', '7701', 'Москва', 'Москва, а/я 1', "
                          "100, 200, %3)")
        .arg(id)
        .arg(uuid, deletedAt);
}

// The receipt's own uuid is quoted here, but legalEntityUuid is raw SQL, so that a receipt with
// NULL can be built.
QString receipt(const QString &uuid, const QString &legalEntityUuid)
{
    return QStringLiteral("INSERT INTO receipt (uuid, shift_uuid, order_uuid, legal_entity_uuid) "
                          "VALUES ('%1', 's-1', 'o-1', %2)")
        .arg(uuid, legalEntityUuid);
}

} // namespace

// Qt Test calls loads() and purges() once per row of their _data slots, so a new case needs only a
// new row there.
class TestLegalEntityModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // 260 belongs to no role; the reverse name comes before the name.
    void rolesNameTheFields()
    {
        ListModelCase<LegalEntityModel> c({legalEntity(5, "'le-5'")});
        // Role names are available before the first reload. The whole table is compared, so an
        // added, renamed or renumbered role fails here.
        QCOMPARE(c.model.roleNames(), (QHash<int, QByteArray>{{257, "idRole"},
                                                              {258, "uuidRole"},
                                                              {259, "parentIdRole"},
                                                              {261, "taxationRole"},
                                                              {262, "reverseNameRole"},
                                                              {263, "nameRole"},
                                                              {264, "innRole"},
                                                              {265, "kppRole"},
                                                              {266, "legalAdressRole"},
                                                              {267, "postAdressRole"},
                                                              {268, "createdAtRole"},
                                                              {269, "updatedAtRole"},
                                                              {270, "deletedAtRole"}}));
        QCOMPARE(c.reload(), 1);
        const QModelIndex row = c.model.index(0);
        QCOMPARE(c.model.data(row, 257), QVariant(5));
        QCOMPARE(c.model.data(row, 258), QVariant(QStringLiteral("le-5")));
        QCOMPARE(c.model.data(row, 259), QVariant(3));
        QCOMPARE(c.model.data(row, 261), QVariant(QStringLiteral("osn")));
        QCOMPARE(c.model.data(row, 262), QVariant(QStringLiteral("Ромашка ООО")));
        QCOMPARE(c.model.data(row, 263), QVariant(QStringLiteral("ООО Ромашка")));
        QCOMPARE(c.model.data(row, 267), QVariant(QStringLiteral("Москва, а/я 1")));
        QCOMPARE(c.model.data(row, 268), QVariant(qint64(100)));
        // deleted_at is NULL in the table and reads as the number 0, not as an invalid variant.
        QCOMPARE(c.model.data(row, 270), QVariant(qint64(0)));
        // 256 and 271 are the neighbours of the range and 260 is the gap inside it.
        for (int role : {256, 260, 271})
            QVERIFY(!c.model.data(row, role).isValid());
    }

    // Legal entities that are not removed, by id.
    void loads_data()
    {
        addLoadColumns();
        QTest::newRow("empty") << QStringList() << QString();
        // Inserted as 3, 1, 2, so the order of insertion cannot pass for the order by id.
        QTest::newRow("by id") << QStringList{legalEntity(3, "'c'"), legalEntity(1, "'a'"), legalEntity(2, "'b'")}
                               << "1,2,3";
        QTest::newRow("removed never") << QStringList{legalEntity(1, "'a'", "500"), legalEntity(2, "'b'")} << "2";
    }
    void loads() { checkLoad<LegalEntityModel>(); }

    // Removed legal entities go unless a receipt names them by uuid.
    void purges_data()
    {
        addPurgeColumns();
        // The last column lists the ids still stored after the purge.
        QTest::newRow("removed, no receipt") << QStringList{legalEntity(1, "'a'", "5"), legalEntity(2, "'b'")} << "2";
        QTest::newRow("removed, on a receipt") << QStringList{legalEntity(1, "'a'", "5"), receipt("r-1", "'a'")}
                                               << "1";
        // No receipt names it, but it is not marked as removed, so the purge must leave it.
        QTest::newRow("live, no receipt") << QStringList{legalEntity(1, "'a'")} << "1";
        // Nothing names 'a', so it must go. The NULL matters: in SQL a NOT IN over a list with a
        // NULL is never true, and a purge written that way would keep the row.
        QTest::newRow("receipts without one")
            << QStringList{legalEntity(1, "'a'", "5"), receipt("r-1", "NULL"), receipt("r-2", "'b'")} << QString();
    }
    void purges() { checkPurge<LegalEntityModel>(QStringLiteral("legal_entity")); }

    void lookups()
    {
        // Two uuids differ only in case and one is empty, so a loose comparison would return the
        // wrong id.
        ListModelCase<LegalEntityModel> c({legalEntity(1, "'le-a'"), legalEntity(2, "''"), legalEntity(3, "'LE-A'")});
        // Nothing is loaded before reload(), although the table holds id 1.
        QCOMPARE(c.model.indexOfId(1), -1);
        c.reload();
        QCOMPARE(c.model.legalEntityByUuid(QStringLiteral("LE-A")).id, 3);
        QCOMPARE(c.model.legalEntityByUuid(QStringLiteral("le-A")).id, 0);
        QVERIFY(!c.model.legalEntityByUuid(QStringLiteral("le-x")).isValid());
        // An empty uuid is looked up like any other and finds the entity stored with an empty one.
        QCOMPARE(c.model.legalEntityByUuid(QString()).id, 2);
        QCOMPARE(c.model.legalEntityById(3).uuid, QStringLiteral("LE-A"));
        QCOMPARE(c.model.legalEntityById(4).id, 0);
        QCOMPARE(c.model.legalEntityAt(1).id, 2);
        // Three rows are loaded, so row 3 is one past the end.
        QCOMPARE(c.model.legalEntityAt(3).id, 0);
        // The result is a row, not an id: id 3 stands third, in row 2.
        QCOMPARE(c.model.indexOfId(3), 2);
        QCOMPARE(c.model.indexOfId(7), -1);
    }
};

KV_TEST_GUILESS_MAIN(TestLegalEntityModel)
#include "tst_legalentitymodel.moc"
