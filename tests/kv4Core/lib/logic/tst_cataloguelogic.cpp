/*
 * Checks the catalogue lookups: menu positions, promotions, recipe change groups, truesign
 * barcodes, discounts and their steps, recipes, nomenclature and departments. Apart from
 * sqliteVersions, each test fills a `Seeded` database with statements, many of them built by the
 * row helpers, asks its LogicService for a logic object by key and waits for the returned future.
 * `error` is compared first, so a faulty seed statement shows up as such and not as a wrong
 * lookup. A key that finds nothing gives a default entity, mostly recognised by id 0, while a
 * statement that fails leaves an exception in the future.
 */
#include "entities/department.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/kktpaymentobject.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "entities/recipe.h"
#include "entities/recipechange.h"
#include "entities/recipechangeto.h"
#include "futurewait.h"
#include "listmodelcase.h"
#include "logic/logicservice.h"
#include "logic/truesigngtin.h"
#include "shared/dbexception.h"
#include "shared/sqlitecompat.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QTest>

namespace {

// `extraColumns` and `extraValues` are parallel lists and must match in number and order. The
// values are pasted as raw SQL, so text brings its own quotes, as in `7, 'le1'`.
QString menuRow(int id, const QString &uuid, const QString &extraColumns = {}, const QString &extraValues = {})
{
    return QStringLiteral("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                          "created_at, updated_at%3) VALUES (%1, '%2', 'm', 100, 0, 1, 0, 0, 1, 1%4)")
        .arg(id)
        .arg(uuid, extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns,
             extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues);
}

// The id also goes into the name, so id 10 gives `d10`. `deletedAt` is raw SQL: NULL means live,
// and any number, 0 included, marks the discount as deleted.
QString discountRow(int id, const QString &uuid, const QString &type, const QString &menuGroup,
                    const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type, "
                          "menu_group_uuid, deleted_at) VALUES (%1, '%2', '%3', 'd%1', 10, 0, 'e', 'i', 'c', '%4', %5)")
        .arg(id)
        .arg(uuid, type, menuGroup, deletedAt);
}

// A promotion rule: owner, menu position, recipe (empty: none), including, deleted.
QString ruleRow(const QString &uuid, const QString &owner, const QString &ownerType, const QString &menuUuid,
                const QString &recipeUuid, bool include = true, bool deleted = false)
{
    // NULL has to stand without quotes, so the template leaves %6 and %7 bare and the quotes
    // around a recipe uuid are added here. Owner and menu position are always quoted.
    return QStringLiteral("INSERT INTO menu_group_rule (uuid, owner_uuid, owner_type, is_include, menu_uuid, "
                          "recipe_uuid, created_at, deleted_at) VALUES ('%1', '%2', '%3', %4, '%5', %6, 'now', %7)")
        .arg(uuid, owner, ownerType, include ? QStringLiteral("1") : QStringLiteral("0"), menuUuid,
             recipeUuid.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + recipeUuid + QLatin1Char('\''),
             deleted ? QStringLiteral("'gone'") : QStringLiteral("NULL"));
}

// `deletedAt` is raw SQL, as in discountRow. The arguments are filled in one after another, so the
// uuid must not contain a marker such as `%3`, which the next call would replace.
QString recipeRow(int id, const QString &uuid, int nomenclatureId, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO recipe (id, uuid, nomenclature_id, name, price, created_at, updated_at, "
                          "deleted_at) VALUES (%1, '%2', %3, 'r%1', 50, 1, 1, %4)")
        .arg(id)
        .arg(uuid)
        .arg(nomenclatureId)
        .arg(deletedAt);
}

// Category and menu ids are passed as SQL text, so that a test can give either a number or NULL. A
// rule includes by category or by menu position, or excludes a menu position.
QString groupRuleRow(int id, int group, const QString &category, const QString &includeMenu,
                     const QString &excludeMenu, bool deleted = false)
{
    return QStringLiteral("INSERT INTO recipe_change_group_rule (id, recipe_change_group_id, include_menu_category_id, "
                          "include_menu_id, exclude_menu_id, created_at, updated_at, deleted_at) VALUES (%1, %2, %3, %4, "
                          "%5, 1, 1, %6)")
        .arg(id)
        .arg(group)
        .arg(category, includeMenu, excludeMenu, deleted ? QStringLiteral("5") : QStringLiteral("NULL"));
}

// A barcode belongs to a menu position directly or through its nomenclature. Both ids are SQL text
// because the unused one is NULL. By default the row is a live one from truesign, so the tests
// spell out just the exceptions.
QString barcodeRow(int id, const QString &code, const QString &menuId, const QString &nomenclatureId, int isMain,
                   int fromTruesign = 1, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO barcode (id, barcode, menu_id, nomenclature_id, is_main, from_truesign, "
                          "deleted_at) VALUES (%1, '%2', %3, %4, %5, %6, %7)")
        .arg(id)
        .arg(code, menuId, nomenclatureId)
        .arg(isMain)
        .arg(fromTruesign)
        .arg(deletedAt);
}

// Several rows may share a legal entity and a gtin; truesignGtin relies on that to check that
// their quantities are added up.
QString remainRow(const QString &uuid, const QString &legalEntity, const QString &gtin, double quantity)
{
    return QStringLiteral("INSERT INTO barcode_truesign_remain (uuid, legal_entity_uuid, gtin, remain_quantity, "
                          "created_at, updated_at) VALUES ('%1', '%2', '%3', %4, 'now', 'now')")
        .arg(uuid, legalEntity, gtin)
        .arg(quantity);
}

// A migrated point database seeded with `rows`.
struct Seeded
{
    explicit Seeded(const QStringList &rows)
    {
        // The migration has to come first because the rows go into the tables it creates. The
        // result of execAll is kept, not asserted: a QCOMPARE here would leave the constructor and
        // let the test run on, so the test function checks it.
        db.migrate();
        error = execAll(db, rows);
    }
    // Declared before `logic`, so the database is built first and destroyed last, after the
    // service.
    TestDatabase db;
    QString error;
    LogicService logic;
};

// Turns the map into one string that does not depend on the order of values under an equal key,
// which a QMultiMap gives newest first. The entries are sorted as text: key `1-0` with values 11
// and 10 becomes `1-0:10,1-0:11`.
QString sortedKeys(const QMultiMap<QString, int> &map)
{
    QStringList entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries << it.key() + QLatin1Char(':') + QString::number(it.value());
    entries.sort();
    return entries.join(QLatin1Char(','));
}

} // namespace

// The key given to a logic object matters only to questions about one row. menusPromo,
// promoByDiscount, byNomenclature, discountsPromo, discountStepByAmount, listChangeId and
// departments are asked with a key that names no row, such as 0 or 99, and still find their
// answers.
class TestCatalogueLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void menuRows()
    {
        // Positions 1 and 2 share nomenclature 7, but only position 1 has a payment object that
        // exists: 3 is seeded and 99 is not. Position 3 has neither id.
        Seeded s({menuRow(1, QStringLiteral("m1"), QStringLiteral("nomenclature_id, kkt_payment_object_id"),
                          QStringLiteral("7, 3")),
                  menuRow(2, QStringLiteral("m2"), QStringLiteral("nomenclature_id, kkt_payment_object_id"),
                          QStringLiteral("7, 99")),
                  menuRow(3, QStringLiteral("m3")),
                  QStringLiteral("INSERT INTO nomenclature (id, uuid, name, created_at, updated_at) VALUES (7, 'n7', "
                                 "'n', 1, 1)"),
                  QStringLiteral("INSERT INTO kkt_payment_object (id, system_code, system_name, name) VALUES (3, "
                                 "'33', 'goods', 'Товар')")});
        QCOMPARE(s.error, QString());
        QCOMPARE(awaitFuture(s.logic.menuLogic(1).menu()).uuidValue(), QStringLiteral("m1"));
        QCOMPARE(awaitFuture(s.logic.menuLogic(42).menu()).id, 0);
        // Two positions carry nomenclature 7, and the one with id 1 is expected.
        QCOMPARE(awaitFuture(s.logic.menuLogic(0).byNomenclature(7)).id, 1);
        QCOMPARE(awaitFuture(s.logic.menuLogic(0).byNomenclature(8)).id, 0);
        QCOMPARE(awaitFuture(s.logic.menuLogic(2).nomenclature()).uuid, QStringLiteral("n7"));
        QCOMPARE(awaitFuture(s.logic.menuLogic(3).nomenclature()).id, 0);
        const KktPaymentObject object = awaitFuture(s.logic.menuLogic(1).kktPaymentObject());
        QCOMPARE(object.id, 3);
        // The code is inserted as the text '33' and read back as a number.
        QCOMPARE(object.system_code, 33);
        // A payment object id that names no row, no id at all, and no menu position.
        QCOMPARE(awaitFuture(s.logic.menuLogic(2).kktPaymentObject()).id, 0);
        QCOMPARE(awaitFuture(s.logic.menuLogic(3).kktPaymentObject()).id, 0);
        QCOMPARE(awaitFuture(s.logic.menuLogic(42).kktPaymentObject()).id, 0);
    }

    // The promotion rules as the three promotion questions read them.
    void promotions()
    {
        // The rules a to i differ in one respect each. a and b are duplicates, c names an existing
        // recipe, d a position that does not exist, and e a recipe that does not exist. Discount
        // 12 has a `deleted_at` of 0, which counts as deleted because just NULL means live.
        Seeded s({menuRow(1, QStringLiteral("m1")), menuRow(2, QStringLiteral("m2")), menuRow(3, QStringLiteral("m3")),
                  recipeRow(5, QStringLiteral("r5"), 0),
                  // Discount 10 owns a menu group "g10"; discount 11 owns its rules itself.
                  discountRow(10, QStringLiteral("d10"), QStringLiteral("n_plus_one"), QStringLiteral("g10")),
                  discountRow(11, QStringLiteral("d11"), QStringLiteral("n_plus_one"), QStringLiteral("none")),
                  discountRow(12, QStringLiteral("d12"), QStringLiteral("n_plus_one"), QStringLiteral("g12"),
                              QStringLiteral("0")),
                  discountRow(13, QStringLiteral("d13"), QStringLiteral("N_plus_one"), QStringLiteral("g13")),
                  ruleRow(QStringLiteral("a"), QStringLiteral("g10"), QStringLiteral("menu"), QStringLiteral("m1"), {}),
                  ruleRow(QStringLiteral("b"), QStringLiteral("g10"), QStringLiteral("menu"), QStringLiteral("m1"), {}),
                  ruleRow(QStringLiteral("c"), QStringLiteral("g10"), QStringLiteral("menu"), QStringLiteral("m2"),
                          QStringLiteral("r5")),
                  ruleRow(QStringLiteral("d"), QStringLiteral("g10"), QStringLiteral("menu"), QStringLiteral("gone"),
                          QStringLiteral("r5")),
                  ruleRow(QStringLiteral("e"), QStringLiteral("d11"), QStringLiteral("discount"), QStringLiteral("m1"),
                          QStringLiteral("missing-recipe")),
                  // Excluding and deleted rules: ignored by the lists, still counted by discountMenu.
                  ruleRow(QStringLiteral("f"), QStringLiteral("d11"), QStringLiteral("discount"), QStringLiteral("m3"),
                          {}, false),
                  ruleRow(QStringLiteral("g"), QStringLiteral("d11"), QStringLiteral("discount"), QStringLiteral("m3"),
                          {}, true, true),
                  // Rules of a deleted discount and of a type that differs in case.
                  ruleRow(QStringLiteral("h"), QStringLiteral("g12"), QStringLiteral("menu"), QStringLiteral("m3"), {}),
                  ruleRow(QStringLiteral("i"), QStringLiteral("g13"), QStringLiteral("menu"), QStringLiteral("m3"), {})});
        QCOMPARE(s.error, QString());
        const MenuLogic any = s.logic.menuLogic(0);
        // Keys are "menu id-recipe id" and values are discount ids. The duplicates a and b fold
        // into one `1-0:10`, and c gives `2-5:10`. The unknown recipe of e becomes 0, giving
        // `1-0:11`, while d is left out because its position does not exist.
        QCOMPARE(sortedKeys(awaitFuture(any.menusPromo())), QStringLiteral("1-0:10,1-0:11,2-5:10"));
        QStringList keys = awaitFuture(any.promoByDiscount(10));
        keys.sort();
        // Unlike menusPromo, this list keeps duplicates and unknown positions: a and b give `1-0`
        // twice, and d gives `0-5` with 0 for the missing menu position.
        QCOMPARE(keys.join(QLatin1Char(',')), QStringLiteral("0-5,1-0,1-0,2-5"));
        QCOMPARE(awaitFuture(any.promoByDiscount(11)).join(QLatin1Char(',')), QStringLiteral("1-0"));
        QCOMPARE(awaitFuture(any.promoByDiscount(12)), QList<QString>());

        // 0 asks for any recipe. Position 2 is named by rule c alone, with recipe 5, so 0 and 5
        // both find discount 10 and 6 finds nothing.
        QCOMPARE(awaitFuture(s.logic.menuLogic(2).discountMenu(0)).id, 10);
        QCOMPARE(awaitFuture(s.logic.menuLogic(2).discountMenu(5)).id, 10);
        QCOMPARE(awaitFuture(s.logic.menuLogic(2).discountMenu(6)).id, 0);
        // The rule of m1 in discount 11 names a recipe missing here: only "any recipe" finds it.
        QCOMPARE(awaitFuture(s.logic.menuLogic(3).discountMenu(0)).id, 11);
        // Within discount 11, position 3 is named by rules f and g. Neither has a recipe, so
        // asking for recipe 5 finds nothing.
        QCOMPARE(awaitFuture(s.logic.menuLogic(3).discountMenu(5)).id, 0);
        QCOMPARE(awaitFuture(s.logic.menuLogic(42).discountMenu(0)).id, 0);
        // The discount's own columns, not the rule's or the menu's.
        const Discount found = awaitFuture(s.logic.menuLogic(2).discountMenu(0));
        // Columns mixed up in a join would show here: the menu position has uuid `m2` and name
        // `m`, and the rule has uuid `c`.
        QCOMPARE(found.uuid, QStringLiteral("d10"));
        QCOMPARE(found.name, QStringLiteral("d10"));
    }

    void recipeChangeGroups_data()
    {
        // The test function seeds position 1 with nomenclature 7, which has a recipe, and position
        // 2 with nomenclature 8, which has none. Position 42 does not exist. It passes category 9
        // in all cases, so a rule for category 9 matches whatever the position.
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<int>("menuId");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("isMod");
        const QString null = QStringLiteral("NULL");
        QTest::newRow("by menu") << QStringList{groupRuleRow(1, 4, null, QStringLiteral("1"), null)} << 1
                                 << QStringLiteral("4") << true;
        QTest::newRow("by category") << QStringList{groupRuleRow(1, 4, QStringLiteral("9"), null, null)} << 1
                                     << QStringLiteral("4") << true;
        // Both rules match and the group is not folded, so a caller has to expect the same group
        // more than once.
        QTest::newRow("by menu and category, listed twice")
            << QStringList{groupRuleRow(1, 4, QStringLiteral("9"), null, null),
                           groupRuleRow(2, 4, null, QStringLiteral("1"), null)}
            << 1 << QStringLiteral("4,4") << true;
        // Rule 1 includes group 4, but rule 2 excludes position 1 from it, and one excluding rule
        // outweighs the including ones. Group 6 has no such rule and stays.
        QTest::newRow("excluded group drops whole")
            << QStringList{groupRuleRow(1, 4, null, QStringLiteral("1"), null),
                           groupRuleRow(2, 4, null, null, QStringLiteral("1")),
                           groupRuleRow(3, 6, null, QStringLiteral("1"), null)}
            << 1 << QStringLiteral("6") << true;
        QTest::newRow("deleted excluding rule does not count")
            << QStringList{groupRuleRow(1, 4, null, QStringLiteral("1"), null),
                           groupRuleRow(2, 4, null, null, QStringLiteral("1"), true)}
            << 1 << QStringLiteral("4") << true;
        QTest::newRow("deleted including rule") << QStringList{groupRuleRow(1, 4, null, QStringLiteral("1"), null, true)}
                                                << 1 << QString() << false;
        // isMod needs more than a matching group: group 4 is listed for position 2, yet the answer
        // is false because nomenclature 8 has no recipe.
        QTest::newRow("no recipes for the nomenclature")
            << QStringList{groupRuleRow(1, 4, null, QStringLiteral("2"), null)} << 2 << QStringLiteral("4") << false;
        // The group list goes by the ids in the rules and does not require the position to exist.
        // isMod does need the position, to get from it to the recipes of its nomenclature.
        QTest::newRow("missing menu position") << QStringList{groupRuleRow(1, 4, null, QStringLiteral("42"), null)}
                                               << 42 << QStringLiteral("4") << false;
    }
    // The two statements that use STRING_AGG, on this engine.
    void recipeChangeGroups()
    {
        QFETCH(QStringList, rules);
        QFETCH(int, menuId);
        QFETCH(QString, groups);
        QFETCH(bool, isMod);
        // The one recipe of nomenclature 7 is deleted, with a `deleted_at` of 3. The rows that
        // expect isMod to be true therefore also show that a deleted recipe still counts.
        QStringList rows{menuRow(1, QStringLiteral("m1"), QStringLiteral("nomenclature_id"), QStringLiteral("7")),
                         menuRow(2, QStringLiteral("m2"), QStringLiteral("nomenclature_id"), QStringLiteral("8")),
                         recipeRow(1, QStringLiteral("r1"), 7, QStringLiteral("3"))};
        Seeded s(rows + rules);
        QCOMPARE(s.error, QString());
        // The groups come as one comma-separated string. Splitting an empty one would give a list
        // with one empty entry, so empty parts are skipped; the sort then removes any dependence
        // on the order in which the engine aggregates.
        QStringList listed = awaitFuture(s.logic.menuLogic(menuId).groupsRecipeChange(9)).split(QLatin1Char(','),
                                                                                               Qt::SkipEmptyParts);
        listed.sort();
        QCOMPARE(listed.join(QLatin1Char(',')), groups);
        QCOMPARE(awaitFuture(s.logic.menuLogic(menuId).isMod(9)), isMod);
    }

    void sqliteVersions()
    {
        // The number is major * 1000000 + minor * 1000 + patch, so 3.40.1 gives 3000000 + 40000 +
        // 1. A missing patch counts as 0, and text that is not a version gives 0.
        QCOMPARE(SqliteCompat::versionNumber(QStringLiteral("3.40.1")), 3040001);
        QCOMPARE(SqliteCompat::versionNumber(QStringLiteral("3.44")), 3044000);
        QCOMPARE(SqliteCompat::versionNumber(QStringLiteral("x")), 0);
        // Three spellings at once: upper case, lower case with a space before the bracket, and a
        // longer function name that merely ends in `string_agg` and must not be touched.
        const QString sql = QStringLiteral("SELECT STRING_AGG(a, ','), string_agg (b, ';'), my_string_agg(c) FROM t");
        // SQLite has string_agg from 3.44 on, so at exactly 3044000 the text stays as it is; for
        // an older engine it is rewritten to group_concat, which takes the same two arguments.
        QCOMPARE(SqliteCompat::forVersion(sql, 3044000), sql);
        QCOMPARE(SqliteCompat::forVersion(sql, 3040001),
                 QStringLiteral("SELECT group_concat(a, ','), group_concat(b, ';'), my_string_agg(c) FROM t"));
        // The engine is asked once, off the main thread.
        const int version = runOnPool([] { return SqliteCompat::engineVersion(); });
        // The exact version depends on the SQLite library in use, so the check sets no more than a
        // lower bound of 3.7.0.
        QVERIFY(version >= 3007000);
    }

    // The barcode that truesignGtin chooses, and its remain at the position's legal entity.
    void truesignGtin_data()
    {
        QTest::addColumn<QStringList>("barcodes");
        QTest::addColumn<int>("menuId");
        QTest::addColumn<QString>("gtin");
        QTest::addColumn<double>("remain");
        const QString null = QStringLiteral("NULL");
        // B1 is the main barcode and has the lower id, but it is tied to the position through
        // nomenclature 7. B2 names the position itself, and that is weighed before the main flag
        // and the id.
        QTest::newRow("direct beats main through nomenclature")
            << QStringList{barcodeRow(1, QStringLiteral("B1"), null, QStringLiteral("7"), 1),
                           barcodeRow(2, QStringLiteral("B2"), QStringLiteral("1"), null, 0)}
            << 1 << QStringLiteral("B2") << 0.0;
        // Both barcodes are direct, so the main flag decides and G1 wins although its id is
        // higher.
        QTest::newRow("main beats lower id")
            << QStringList{barcodeRow(1, QStringLiteral("B1"), QStringLiteral("1"), null, 0),
                           barcodeRow(2, QStringLiteral("G1"), QStringLiteral("1"), null, 1)}
            << 1 << QStringLiteral("G1") << 5.5;
        // Neither barcode is main, so the id decides. The higher id is inserted first, so taking
        // the first inserted row would give B3 and fail.
        QTest::newRow("lowest id")
            << QStringList{barcodeRow(3, QStringLiteral("B3"), QStringLiteral("1"), null, 0),
                           barcodeRow(2, QStringLiteral("G1"), QStringLiteral("1"), null, 0)}
            << 1 << QStringLiteral("G1") << 5.5;
        // B1 does not come from truesign and G1 is deleted. With no barcode chosen the remain is
        // 0, even though stock is recorded for G1.
        QTest::newRow("not from truesign, or deleted")
            << QStringList{barcodeRow(1, QStringLiteral("B1"), QStringLiteral("1"), null, 1, 0),
                           barcodeRow(2, QStringLiteral("G1"), QStringLiteral("1"), null, 1, 1, QStringLiteral("9"))}
            << 1 << QString() << 0.0;
        // Position 2 and this barcode both have nomenclature id 0. Zero stands for no
        // nomenclature, so the equal values must not be taken for a match.
        QTest::newRow("nomenclature 0 finds only direct ones")
            << QStringList{barcodeRow(1, QStringLiteral("G1"), null, QStringLiteral("0"), 1)} << 2 << QString() << 0.0;
        QTest::newRow("missing position") << QStringList{} << 42 << QString() << 0.0;
    }
    void truesignGtin()
    {
        QFETCH(QStringList, barcodes);
        QFETCH(int, menuId);
        QFETCH(QString, gtin);
        QFETCH(double, remain);
        // Both positions belong to legal entity le1. Its two remains of G1 add up to 2.5 + 3 =
        // 5.5, and the 100 held by le2 must not be counted. The other barcodes have no remain and
        // give 0.
        QStringList rows{menuRow(1, QStringLiteral("m1"), QStringLiteral("nomenclature_id, legal_entity_uuid"),
                                 QStringLiteral("7, 'le1'")),
                         menuRow(2, QStringLiteral("m2"), QStringLiteral("nomenclature_id, legal_entity_uuid"),
                                 QStringLiteral("0, 'le1'")),
                         remainRow(QStringLiteral("x1"), QStringLiteral("le1"), QStringLiteral("G1"), 2.5),
                         remainRow(QStringLiteral("x2"), QStringLiteral("le1"), QStringLiteral("G1"), 3),
                         remainRow(QStringLiteral("x3"), QStringLiteral("le2"), QStringLiteral("G1"), 100)};
        Seeded s(rows + barcodes);
        QCOMPARE(s.error, QString());
        const TruesignGtin found = awaitFuture(s.logic.menuLogic(menuId).truesignGtin());
        QCOMPARE(found.gtin, gtin);
        QCOMPARE(found.remain_quantity, remain);
    }

    void discounts()
    {
        // Discount 1 is the one live promotion. 2 is deleted with a `deleted_at` of 0, 3 has its
        // type in another case, and 4 is deleted and of another type.
        Seeded s({discountRow(1, QStringLiteral("a"), QStringLiteral("n_plus_one"), {}),
                  discountRow(2, QStringLiteral("b"), QStringLiteral("n_plus_one"), {}, QStringLiteral("0")),
                  discountRow(3, QStringLiteral("c"), QStringLiteral("N_PLUS_ONE"), {}),
                  discountRow(4, QStringLiteral("d"), QStringLiteral("simple"), {}, QStringLiteral("77")),
                  QStringLiteral("INSERT INTO discount_step (id, discount_id, percent, up_amount) VALUES (1, 4, 3, "
                                 "0), (2, 4, 5, 100), (3, 4, 9, 500), (4, 4, 1, NULL), (5, 9, 2, 0)"),
                  QStringLiteral("UPDATE discount_step SET deleted_at = 5 WHERE id = 3")});
        QCOMPARE(s.error, QString());
        // A lookup by id returns a deleted discount too; deletion matters only in the promotion
        // list below.
        QCOMPARE(awaitFuture(s.logic.discountLogic(4).discount()).deleted_at, qint64(77));
        QCOMPARE(awaitFuture(s.logic.discountLogic(5).discount()).id, 0);
        QCOMPARE(awaitFuture(s.logic.discountLogic(0).discountsPromo()).keys(), QList<int>{1});
        QCOMPARE(awaitFuture(s.logic.discountStepLogic(3).discountStep()).percent, 9);
        QCOMPARE(awaitFuture(s.logic.discountStepLogic(6).discountStep()).id, 0);
        const DiscountStepLogic steps = s.logic.discountStepLogic(0);
        // The chosen step is the one with the highest `up_amount` strictly below the amount. 100
        // is not above 100, so it still gets step 1, while 101 gets step 2. An amount of 0 or less
        // is above no step, and the NULL of step 4 matches nothing. 900 gets step 3 although that
        // step is deleted.
        const QList<QPair<int, int>> amounts{{99, 1}, {100, 1}, {101, 2}, {900, 3}, {0, 0}, {-5, 0}};
        for (const auto &[amount, step] : amounts)
            QCOMPARE(awaitFuture(steps.discountStepByAmount(4, amount)).id, step);
        QCOMPARE(awaitFuture(steps.discountStepByAmount(7, 1000)).id, 0);
    }

    void recipes()
    {
        const QString quoted = QStringLiteral("rc'); DELETE FROM recipe_change; --");
        // The quotes in the uuid are doubled for the INSERT literal, so the stored value equals
        // `quoted`, and the lookups by that uuid further down can compare it directly.
        Seeded s({recipeRow(1, QStringLiteral("r1"), 7, QStringLiteral("9")), recipeRow(-3, QStringLiteral("rn"), 7),
                  recipeRow(2, QStringLiteral("r2"), 8),
                  QStringLiteral("INSERT INTO recipe_change_to (id, recipe_change_id, price) VALUES (4, 6, 250)"),
                  QStringLiteral("INSERT INTO recipe_change (id, uuid, name, type, deleted_at) VALUES (6, '%1', 'a', "
                                 "'change', 1), (7, '', 'b', 'Change', NULL), (8, 'x', 'c', 'change', NULL), (9, NULL, 'd', NULL, "
                                 "NULL)")
                      .arg(QString(quoted).replace(QLatin1Char('\''), QStringLiteral("''")))});
        QCOMPARE(s.error, QString());
        QCOMPARE(awaitFuture(s.logic.recipeLogic(1).recipe()).deleted_at, qint64(9));
        // A negative id is an ordinary key and has to find its row.
        QCOMPARE(awaitFuture(s.logic.recipeLogic(-3).recipe()).uuid, QStringLiteral("rn"));
        QCOMPARE(awaitFuture(s.logic.recipeLogic(0).recipe()).id, 0);
        QCOMPARE(awaitFuture(s.logic.recipeChangeToLogic(4).recipeChangeTo()).recipe_change_id, 6);
        QCOMPARE(awaitFuture(s.logic.recipeChangeToLogic(5).recipeChangeTo()).id, 0);
        QCOMPARE(awaitFuture(s.logic.recipeChangeLogic(QString()).byId(6)).uuid, quoted);
        QCOMPARE(awaitFuture(s.logic.recipeChangeLogic(quoted).recipeChange()).id, 6);
        QCOMPARE(awaitFuture(s.logic.recipeChangeLogic(QString()).recipeChange()).id, 7);
        QCOMPARE(awaitFuture(s.logic.recipeChangeLogic(QStringLiteral("' OR '1'='1")).recipeChange()).id, 0);
        // The stored uuid is a lower-case x: uuids are compared with regard to case.
        QCOMPARE(awaitFuture(s.logic.recipeChangeLogic(QStringLiteral("X")).recipeChange()).id, 0);
        QList<int> ids = awaitFuture(s.logic.recipeChangeLogic(QString()).listChangeId());
        std::sort(ids.begin(), ids.end());
        // The type must be exactly `change`: row 7 differs in case and row 9 has no type. Row 6 is
        // listed although it is deleted.
        QCOMPARE(ids, (QList<int>{6, 8}));
        // All four rows are still there, so the DELETE inside the uuid was not run by any of the
        // lookups.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT count(*) FROM recipe_change")).toInt(), 4);
    }

    void nomenclatureAndDepartments()
    {
        Seeded s({QStringLiteral("INSERT INTO nomenclature (id, uuid, name, created_at, updated_at, deleted_at) VALUES "
                                 "(7, 'n7', 'n', 1, 1, 4)"),
                  recipeRow(1, QStringLiteral("r1"), 7), recipeRow(2, QStringLiteral("r2"), 7),
                  recipeRow(3, QStringLiteral("r3"), 7, QStringLiteral("1")),
                  QStringLiteral("INSERT INTO department (id, name, deleted_at) VALUES (1, 'a', NULL), (2, 'b', 3), (3, "
                                 "'c', NULL)")});
        QCOMPARE(s.error, QString());
        QCOMPARE(awaitFuture(s.logic.nomenclatureLogic(7).nomenclature()).uuid, QStringLiteral("n7"));
        QVERIFY(!awaitFuture(s.logic.nomenclatureLogic(-1).nomenclature()).isValid());
        // The count takes in r3, which is deleted, so it is 3 and not 2.
        QCOMPARE(awaitFuture(s.logic.nomenclatureLogic(7).recipeCount()), 3);
        QCOMPARE(awaitFuture(s.logic.nomenclatureLogic(8).recipeCount()), 0);
        QStringList names;
        for (const Department &d : awaitFuture(s.logic.departmentLogic(99).departments()))
            names << d.name;
        // Sorted because the test does not fix the order of the departments. The deleted `b` is
        // missing, which sets this list apart from the lookups by id that return deleted rows.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    }

    // A failing statement leaves its DBException in the future, no default value.
    void failures()
    {
        // The drops run as seed statements, after the migration has created the tables. The check
        // of `error` then confirms that they took effect; otherwise a lookup below could find its
        // table and succeed.
        Seeded s({QStringLiteral("DROP TABLE menu"), QStringLiteral("DROP TABLE discount"),
                  QStringLiteral("DROP TABLE discount_step"), QStringLiteral("DROP TABLE recipe"),
                  QStringLiteral("DROP TABLE recipe_change"), QStringLiteral("DROP TABLE recipe_change_to"),
                  QStringLiteral("DROP TABLE recipe_change_group_rule"), QStringLiteral("DROP TABLE department"),
                  QStringLiteral("DROP TABLE menu_group_rule")});
        QCOMPARE(s.error, QString());
        const LogicService &l = s.logic;
        QVERIFY(failsWith<DBException>(l.menuLogic(1).menu()));
        QVERIFY(failsWith<DBException>(l.menuLogic(1).groupsRecipeChange(1)));
        QVERIFY(failsWith<DBException>(l.menuLogic(1).isMod(1)));
        QVERIFY(failsWith<DBException>(l.menuLogic(1).menusPromo()));
        QVERIFY(failsWith<DBException>(l.menuLogic(1).promoByDiscount(1)));
        // The barcode tables still exist, so this failure comes from a dropped table that the
        // lookup also reads.
        QVERIFY(failsWith<DBException>(l.menuLogic(1).truesignGtin()));
        QVERIFY(failsWith<DBException>(l.discountLogic(1).discountsPromo()));
        QVERIFY(failsWith<DBException>(l.discountStepLogic(1).discountStep()));
        QVERIFY(failsWith<DBException>(l.recipeLogic(1).recipe()));
        QVERIFY(failsWith<DBException>(l.recipeChangeToLogic(1).recipeChangeTo()));
        QVERIFY(failsWith<DBException>(l.recipeChangeLogic(QString()).listChangeId()));
        // The nomenclature table is still there as well; the count fails because the recipes are
        // gone.
        QVERIFY(failsWith<DBException>(l.nomenclatureLogic(1).recipeCount()));
        QVERIFY(failsWith<DBException>(l.departmentLogic(1).departments()));
    }
};

KV_TEST_GUILESS_MAIN(TestCatalogueLogic)
#include "tst_cataloguelogic.moc"
