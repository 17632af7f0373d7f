/*
 * Covers the hall list: its roles, the order and filter of a load, the purge, and the lookups by
 * uuid, by id and for the first hall. Halls and the tables standing in them are inserted as raw
 * SQL. List order matters beyond display, because the first hall and the row numbers follow from
 * the creation time and not from the id.
 */
#include "listmodelcase.h"
#include "models/hallmodel.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// Apart from id, the arguments are pasted as SQL, so callers write the quotes around a uuid
// themselves and can pass NULL in its place.
QString hall(int id, const QString &uuid, const QString &createdAt, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO hall (id, uuid, name, created_at, deleted_at) VALUES (%1, %2, 'Зал %1', %3, %4)")
        .arg(id)
        .arg(uuid, createdAt, deletedAt);
}

QString table(int id, const QString &hallUuid, const QString &deletedAt = QStringLiteral("NULL"))
{
    // The table name needs backquotes because TABLE is an SQL keyword. hallUuid must come with its
    // own quotes, as in hall().
    return QStringLiteral("INSERT INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests, "
                          "deleted_at) VALUES (%1, 't-%1', %2, 'Стол', 0, 0, 1, 1, 'round', 2, %3)")
        .arg(id)
        .arg(hallUuid, deletedAt);
}

} // namespace

class TestHallModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The name is served as "textRole"; there is no fourth role.
    void rolesNameTheFields()
    {
        ListModelCase<HallModel> c({hall(2, "'h-2'", "10")});
        QCOMPARE(c.model.roleNames(), (QHash<int, QByteArray>{{257, "idRole"}, {258, "uuidRole"}, {259, "textRole"}}));
        QCOMPARE(c.reload(), 1);
        const QModelIndex row = c.model.index(0);
        QCOMPARE(c.model.data(row, 257), QVariant(2));
        QCOMPARE(c.model.data(row, 258), QVariant(QStringLiteral("h-2")));
        QCOMPARE(c.model.data(row, 259), QVariant(QStringLiteral("Зал 2")));
        // 260 and 256 are the numbers just outside the range of roles, and both give an invalid
        // value.
        QVERIFY(!c.model.data(row, 260).isValid());
        QVERIFY(!c.model.data(row, 256).isValid());
    }

    // Halls that are not removed, oldest first; one without a creation time first of all.
    void loads_data()
    {
        addLoadColumns();
        QTest::newRow("empty") << QStringList() << QString();
        // Creation times 30, 10 and 20 for halls 1, 2 and 3 give the order 2,3,1, which neither
        // the ids nor the insertion order would produce.
        QTest::newRow("oldest first") << QStringList{hall(1, "'a'", "30"), hall(2, "'b'", "10"), hall(3, "'c'", "20")}
                                      << "2,3,1";
        QTest::newRow("undated first") << QStringList{hall(1, "'a'", "10"), hall(2, "'b'", "NULL")} << "2,1";
        QTest::newRow("removed never") << QStringList{hall(1, "'a'", "10", "500"), hall(2, "'b'", "20")} << "2";
    }
    void loads() { checkLoad<HallModel>(); }

    // Removed halls go unless a table (removed ones too) stands in them.
    void purges_data()
    {
        addPurgeColumns();
        QTest::newRow("removed, no table") << QStringList{hall(1, "'a'", "1", "5"), hall(2, "'b'", "1")} << "2";
        QTest::newRow("removed, with a table") << QStringList{hall(1, "'a'", "1", "5"), table(1, "'a'")} << "1";
        // A removed table still refers to its hall, so the hall has to stay as long as that row
        // exists.
        QTest::newRow("removed, with a removed table")
            << QStringList{hall(1, "'a'", "1", "5"), table(1, "'a'", "7")} << "1";
        QTest::newRow("live, no table") << QStringList{hall(1, "'a'", "1")} << "1";
        // Neither a table without a hall nor one in another hall protects hall 1. The NULL
        // reference matters, since a plain SQL NOT IN over it would keep every hall.
        QTest::newRow("tables without a hall")
            << QStringList{hall(1, "'a'", "1", "5"), table(1, "NULL"), table(2, "'b'")} << QString();
    }
    void purges() { checkPurge<HallModel>(QStringLiteral("hall")); }

    void lookups()
    {
        // Creation times 20, 30 and 10 put the halls in the order 4, 1, 2, at rows 0, 1 and 2. The
        // uuids 'a' and 'A' differ only in case, and hall 2 has none.
        ListModelCase<HallModel> c({hall(1, "'a'", "20"), hall(2, "NULL", "30"), hall(4, "'A'", "10")});
        // Before the first load the lookups already answer: a null uuid and row -1.
        QVERIFY(c.model.firstHallUuid().isNull());
        QCOMPARE(c.model.rowById(1), -1);
        c.reload();
        QCOMPARE(c.model.firstHallUuid(), QStringLiteral("A"));
        QCOMPARE(c.model.hallByUuid(QStringLiteral("a")).id, 1);
        // Uuids are compared with case, so "A" finds hall 4 and not hall 1.
        QCOMPARE(c.model.hallByUuid(QStringLiteral("A")).id, 4);
        QCOMPARE(c.model.hallByUuid(QStringLiteral("x")).id, 0);
        // A null string matches the hall stored without a uuid, so a caller with no uuid may still
        // get a hall back.
        QCOMPARE(c.model.hallByUuid(QString()).id, 2);
        QCOMPARE(c.model.rowById(2), 2);
        // Id 0 stands for "not found" in the entries returned above, and no row answers to it.
        QCOMPARE(c.model.rowById(0), -1);
    }
};

KV_TEST_GUILESS_MAIN(TestHallModel)
#include "tst_hallmodel.moc"
