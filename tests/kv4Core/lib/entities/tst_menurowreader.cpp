/*
 * Checks that a menu read straight from a SQL row into its members equals the one the generic
 * meta-property walk of SyncEntityV2 makes from the same row. Each test migrates its own
 * TestDatabase, stores one row, steps a query onto it and runs the readers over that current row.
 * The results are compared as text, field by field. Rows go either into the real menu table, where
 * declared types may convert values, or into an untyped copy, where odd storage kinds survive.
 */
#include "entities/menu.h"
#include "entityfixtures.h"
#include "repos/entityrepo.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QMetaProperty>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

QString menuText(const Menu &record)
{
    return EntityFixtures::fieldsText(record);
}

// The menu the generic walk (the meta-property writes) makes of the current row.
Menu walked(const QSqlQuery &query)
{
    Menu menu;
    // The static type picks the reader: through a SyncEntityV2 reference, fromSqlRow and
    // rowColumns are the base's. Should they become virtual, both sides of the comparisons would
    // run the same code and prove nothing.
    SyncEntityV2 &base = menu;
    base.fromSqlRow(query, base.rowColumns(query.record()));
    return menu;
}

// A table with the menu's columns and no declared types, so every value keeps
// the kind it was written with.
void createLooseMenu(TestDatabase &db)
{
    QSqlQuery columns(db.service().database());
    QVERIFY(columns.exec(QStringLiteral("SELECT name FROM pragma_table_info('menu')")));
    QStringList names;
    while (columns.next())
        names << columns.value(0).toString();
    QVERIFY(names.size() > 40);
    QSqlQuery create(db.service().database());
    // Only names are copied, so NOT NULL, defaults and keys are gone too; that lets the "all null"
    // row in and leaves unnamed columns NULL.
    QVERIFY(create.exec(QStringLiteral("CREATE TABLE loose_menu (%1)").arg(names.join(QLatin1String(", ")))));
}

void run(TestDatabase &db, const QString &sql)
{
    QSqlQuery query(db.service().database());
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text() + QLatin1Char(' ') + sql));
}

} // namespace

class TestMenuRowReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameMenuAsTheWalk_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("row");
        const QString minimal = QStringLiteral("(id, uuid, name, price, is_bulk, is_active, is_free_price, "
                                               "sort_position, created_at, updated_at) VALUES ");
        QTest::newRow("nulls") << "menu" << minimal + "(1, 'u-1', 'Суп', 100, 0, 1, 0, 3, 10, 20)";
        QTest::newRow("empty texts") << "menu"
                                     << "(id, uuid, name, vat, taxation, image, icon, icon_color, description, "
                                        "compound, allergens, measurement, legal_entity_uuid, background_color, "
                                        "stopped_comment, price, is_bulk, is_active, is_free_price, sort_position, "
                                        "created_at, updated_at) VALUES (2, '', '', '', '', '', '', '', '', '', '', "
                                        "'', '', '', '', 0, 0, 0, 0, 0, 0, 0)";
        // Cutting 9 characters, the length of ") VALUES ", reopens the column list of minimal for
        // three more names. In a column with numeric affinity SQLite turns '1.5e1' into the number
        // 15 on insert but keeps '12abc' as text, so one row can yield both kinds.
        QTest::newRow("numbers as text") << "menu"
                                         << minimal.left(minimal.size() - 9)
                                                + ", measurement_code, protein, favorite_by) VALUES "
                                                  "(3, 'u-3', 'x', '12.5', 'yes', 2, '0', '7', ' 8 ', "
                                                  "'1700000000', '796', '1.5e1', '12abc')";
        const QString loose = QStringLiteral("(id, uuid, name, price, is_bulk, is_active, is_favorite, sort_position, "
                                             "protein, vat, measurement_code, created_at, updated_at, deleted_at, "
                                             "favorite_at) VALUES ");
        // The readers meet text in id, an integer in uuid, 2^40 in sort_position (beyond 32 bits)
        // and a blob in favorite_at; the expected value is whatever the walk makes of each.
        QTest::newRow("kinds as written") << "loose_menu"
                                          << loose + "('7', 5, 6.5, 2.7, 'true', -1, 2, 1099511627776, 'abc', 42, "
                                                     "'шт', 1.7e9, 'later', '', X'3132')";
        QTest::newRow("all null") << "loose_menu"
                                  << loose + "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                                             "NULL, NULL, NULL, NULL)";
        // 9223372036854775807 is the largest signed 64-bit value; a reader that went through a
        // double would round it.
        QTest::newRow("negative and large") << "loose_menu"
                                            << loose + "(-4, 'u', 'n', -2.5, 0.0, 0.4, '1', -7, -0.0, '', "
                                                       "'0012', 4102444800123, -1, 9223372036854775807, 2.5)";
    }
    // Read straight into its members, a row gives field for field the menu
    // the generic walk gives, whatever kind each value was stored as.
    void sameMenuAsTheWalk()
    {
        QFETCH(QString, table);
        QFETCH(QString, row);
        TestDatabase db;
        db.migrate();
        createLooseMenu(db);
        run(db, QStringLiteral("INSERT INTO %1 %2").arg(table, row));
        QSqlQuery query(db.service().database());
        QVERIFY(query.exec(QStringLiteral("SELECT * FROM %1").arg(table)));
        QVERIFY(query.next());
        Menu direct;
        direct.fromSqlRow(query, direct.rowColumns(query.record()));
        QCOMPARE(menuText(direct), menuText(walked(query)));
        Menu byQuery;
        byQuery.fromSqlQuery(query);
        QCOMPARE(menuText(byQuery), menuText(direct));
    }

    // A menu with every field set survives a write and the list read (a
    // forward-only walk), and a statement naming only some columns leaves the
    // others as they were, as the walk does.
    void listAndPartialRows()
    {
        TestDatabase db;
        db.migrate();
        // The quote in the uuid would break an insert that spliced values into its SQL.
        const Menu written = EntityFixtures::filledEntity<Menu>(QStringLiteral("u-'1"));
        EntityRepo::insertAsGiven(written).waitForFinished();
        const QList<Menu> listed =
            QueryPattern::listByShape<Menu>(QStringLiteral("SELECT * FROM menu"), {}, 4).result();
        QCOMPARE(listed.size(), 1);
        QSqlQuery query(db.service().database());
        QVERIFY(query.exec(QStringLiteral("SELECT * FROM menu")));
        QVERIFY(query.next());
        QCOMPARE(menuText(listed.first()), menuText(walked(query)));
        QCOMPARE(listed.first().name, written.name);

        QVERIFY(query.exec(QStringLiteral("SELECT name AS vat, id, 'extra' AS other FROM menu")));
        QVERIFY(query.next());
        // Both start from the full record, so a field that only one reader resets, although the
        // statement does not name it, shows up as a difference.
        Menu partial = written;
        Menu partialWalked = written;
        partial.fromSqlRow(query, partial.rowColumns(query.record()));
        SyncEntityV2 &base = partialWalked;
        base.fromSqlRow(query, base.rowColumns(query.record()));
        QCOMPARE(menuText(partial), menuText(partialWalked));
        // Shows that vat really was overwritten through the alias; equality alone would also hold
        // if both readers had skipped it.
        QCOMPARE(partial.vat, written.name);
    }
};

KV_TEST_GUILESS_MAIN(TestMenuRowReader)
#include "tst_menurowreader.moc"
