// The item lines of one order card over a real point database: merging of like
// items, the department filter, what is left out, reloads and failures.

#include "boardfixture.h"
#include "logcapture.h"
#include "pages/orderspage/models/sqlorderitemsmodel.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QSqlError>

namespace {

using Role = SqlOrderItemsModel::Role;

// Reads through the public data() call at column 0, so the tests see what a view would see,
// including any choice data() makes at the time of reading.
QVariant value(const SqlOrderItemsModel &model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

// "name quantity status" per line, in the model's order.
QStringList lines(const SqlOrderItemsModel &model)
{
    // Quantities go through QString's default number format, so 3.0 reads "3" and 0.5 stays "0.5";
    // a merged line of three burgers becomes "Бургер 3 pending".
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row) {
        list << QStringLiteral("%1 %2 %3")
                    .arg(value(model, row, Role::MenuNameRole).toString())
                    .arg(value(model, row, Role::QuantityRole).toDouble())
                    .arg(value(model, row, Role::StatusRole).toString());
    }
    return list;
}

// The merging statement as it stood before the order's quantity per menu entry
// was read in one grouped pass: a subquery per item line. Placeholders as in
// the model's own statement.
const QString formerMergingStatement = QStringLiteral(
    "SELECT  CASE WHEN (m.is_bulk OR ri.is_recipe_change OR kpo.system_code == 31 OR   kpo.system_code == 33 OR "
    "n.sale_specification != 'simple') THEN ri.uuid   ELSE ri.menu_id END AS group_id, SUM(ri.quantity) AS "
    "group_quantity,  ri.*, o.uuid as order_uuid, m.name, ri.recipe_id, d.color,  m.measurement, recipe.name AS "
    "recipe_name,  (SELECT name FROM recipe   where id = ri.recipe_id) AS recipe_name, n.sale_specification,  "
    "(SELECT SUM(quantity) FROM receipt_item ri2 LEFT JOIN receipt r2 ON  ri2.receipt_uuid = r2.uuid LEFT JOIN "
    "`order` o2 ON r2.order_uuid = o2.uuid  WHERE ri2.menu_id = ri.menu_id AND o2.uuid = ? AND ri2.deleted_at IS "
    "NULL)  AS total_by_menu_id,  EXISTS (     SELECT 1 FROM receipt_item_recipe_change rir         WHERE "
    "rir.receipt_item_uuid = ri.uuid AND rir.deleted_at IS NULL     ) AS is_have_mod  FROM receipt_item ri LEFT "
    "JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` o ON r.order_uuid = o.uuid  LEFT JOIN menu m ON "
    "ri.menu_id = m.id  LEFT JOIN nomenclature n ON m.nomenclature_id = n.id  LEFT JOIN kkt_payment_object kpo ON "
    "m.kkt_payment_object_id = kpo.id  LEFT JOIN department d ON m.department_id = d.id LEFT JOIN recipe ON "
    "ri.recipe_id = recipe.id  WHERE o.uuid = ? AND ri.deleted_at IS NULL AND ri.return_uuid IS NULL AND r.type != "
    "'advance' AND r.type != 'pre_payment' AND ri.in_work = 1 AND r.type != 'return' AND r.deleted_at IS NULL %1 "
    "GROUP BY group_id, recipe_id, ri.status ORDER BY created_at ASC;");

} // namespace

// Each test seeds rows through the board, builds a model for one order and loads it in one of two
// ways: awaitFuture(model.update()) waits for an explicit load, while BoardFixture::settle() lets
// loads the model started by itself finish. The board, order and receipt are rebuilt for each test
// function and each data row, so a test may drop tables or rename uuids without touching the next
// one.
class TestSqlOrderItemsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Gives each test one open order with one receipt and menu entry 1, which has no department,
    // nomenclature or payment object. No terminal config is set, so a test that doesn't call
    // terminal() runs with the environment's default, under which like items merge.
    void init()
    {
        board = std::make_unique<BoardFixture>();
        order = board->seed.order({.shiftUuid = board->shift.uuidValue()});
        receipt = board->seed.receipt(order);
        board->seed.menu({.id = 1, .name = QStringLiteral("Бургер")});
    }
    // Drops the fixture before the next init. Without this, the assignment there would build the
    // new fixture while the old one was still alive, since make_unique runs before the old object
    // is released.
    void cleanup() { board.reset(); }

    // Items merge when they share menu entry, recipe and status. Entry 1 gives 1 + 2 = 3 pending,
    // and its ready item stays apart. Four things keep an item on its own line even beside an
    // identical one: a recipe change, a bulk entry (2), a nomenclature that isn't "simple" (3) and
    // a payment object with code 31 (4).
    void mergesLikeItemsWhenTheTerminalGroupsThem()
    {
        board->seed.nomenclature(20, QStringLiteral("weight"));
        board->seed.kktPaymentObject(30, QStringLiteral("31"));
        board->seed.menu({.id = 2, .name = QStringLiteral("Пиво"), .isBulk = true});
        board->seed.menu({.id = 3, .name = QStringLiteral("Сыр"), .nomenclatureId = 20});
        board->seed.menu({.id = 4, .name = QStringLiteral("Вода"), .kktPaymentObjectId = 30});
        board->seed.item(receipt, {.menuId = 1, .quantity = 1, .createdAt = 1});
        board->seed.item(receipt, {.menuId = 1, .quantity = 2, .createdAt = 2});
        board->seed.item(receipt, {.menuId = 1, .status = "ready", .quantity = 1, .createdAt = 3});
        board->seed.item(receipt, {.menuId = 1, .quantity = 1, .isRecipeChange = true, .createdAt = 4});
        board->seed.item(receipt, {.menuId = 2, .quantity = 0.5, .createdAt = 5});
        board->seed.item(receipt, {.menuId = 2, .quantity = 0.5, .createdAt = 6});
        board->seed.item(receipt, {.menuId = 3, .createdAt = 7});
        board->seed.item(receipt, {.menuId = 3, .createdAt = 8});
        board->seed.item(receipt, {.menuId = 4, .createdAt = 9});
        board->seed.item(receipt, {.menuId = 4, .createdAt = 10});

        SqlOrderItemsModel model(&board->env, order);
        awaitFuture(model.update());
        QStringList got = lines(model);
        // Both lists are sorted because this test is about which lines exist and their quantities,
        // not about their order. Duplicates still count, so the two equal "Пиво" lines must both
        // be there.
        got.sort();
        QStringList expected{"Бургер 3 pending", "Бургер 1 ready", "Бургер 1 pending", "Пиво 0.5 pending",
                             "Пиво 0.5 pending", "Сыр 1 pending",   "Сыр 1 pending",    "Вода 1 pending",
                             "Вода 1 pending"};
        expected.sort();
        QCOMPARE(got, expected);
    }

    // The statement that merges like items gives, row by row and column by
    // column, what the former statement gave, over a board with every kind of
    // line: several receipts and orders, lone and merged items, deleted,
    // returned and not-in-work items, recipes and their changes, statuses,
    // comments and creation times, a menu entry of another order, and with and
    // without the department filter.
    void mergingStatementGivesTheFormerRows()
    {
        BoardSeed &seed = board->seed;
        // The nomenclatures and payment objects cover both sides of the grouping rule: "weight"
        // and codes 31 and 33 keep items apart, "simple" and code 1 let them merge. Entry 1 has
        // neither, which checks how the joins' NULLs are treated.
        seed.nomenclature(20, QStringLiteral("weight"));
        seed.nomenclature(21, QStringLiteral("simple"));
        seed.kktPaymentObject(30, QStringLiteral("31"));
        seed.kktPaymentObject(31, QStringLiteral("33"));
        seed.kktPaymentObject(32, QStringLiteral("1"));
        seed.department(3, QStringLiteral("Кухня"), QStringLiteral("#ff8800"));
        seed.department(5, QStringLiteral("Бар"), QStringLiteral("#0088ff"));
        seed.recipe(9, QStringLiteral("Big"));
        seed.recipe(10, QStringLiteral("Small"));
        seed.menu({.id = 2, .name = QStringLiteral("Пиво"), .departmentId = 5, .isBulk = true});
        seed.menu({.id = 3, .name = QStringLiteral("Сыр"), .departmentId = 3, .nomenclatureId = 20});
        seed.menu({.id = 4, .name = QStringLiteral("Вода"), .departmentId = 5, .kktPaymentObjectId = 30});
        seed.menu({.id = 5, .name = QStringLiteral("Сок"), .departmentId = 5, .kktPaymentObjectId = 31});
        seed.menu({.id = 6, .name = QStringLiteral("Суп"), .departmentId = 3, .nomenclatureId = 21,
                   .kktPaymentObjectId = 32});
        const QString second = seed.order({.shiftUuid = board->shift.uuidValue(), .number = QStringLiteral("2")});
        const QString secondReceipt = seed.receipt(second);
        const QString extra = seed.receipt(order);
        const QStringList statuses{"pending", "preparing", "ready"};
        QStringList items;
        // Each property uses its own modulus, so the properties meet in many combinations. For i =
        // 9: not a multiple of 7 but of 3, so it goes to the extra receipt, with menu entry 4,
        // pending, quantity 0.5 * 2 = 1, no recipe and creation time 100 + 333 % 50 = 133. Times
        // repeat after 50 items, so items 0 and 50 share 100, and ten such pairs put ties into the
        // ordering.
        for (int i = 0; i < 60; ++i) {
            const QString target = i % 7 == 0 ? secondReceipt : (i % 3 == 0 ? extra : receipt);
            items << seed.item(target, {.menuId = 1 + i % 6,
                                        .status = statuses.at(i % 3),
                                        .quantity = 0.5 * (1 + i % 4),
                                        .inWork = i % 11 != 5,
                                        .returned = i % 13 == 4,
                                        .deleted = i % 17 == 8,
                                        .recipeId = i % 5 == 0 ? 9 : (i % 5 == 1 ? 10 : 0),
                                        .isRecipeChange = i % 9 == 2,
                                        .createdAt = 100 + (i * 37) % 50,
                                        .comment = i % 4 == 0 ? QStringLiteral("к %1").arg(i) : QString()});
        }
        // The former statement lists no line from these receipts, yet its total_by_menu_id
        // subquery doesn't look at the receipt type. Their 3 * 3 = 9 units therefore still count
        // in the total for entry 1, and a replacement that filters them out of the total would
        // differ here.
        for (const QString type : {"return", "advance", "pre_payment"})
            seed.item(seed.receipt(order, type), {.menuId = 1, .quantity = 3});
        // Items of this receipt are likewise not listed but do count towards the total of entry 2.
        seed.item(seed.receipt(order, QStringLiteral("full"), true), {.menuId = 2, .quantity = 4});
        // Every fourth item gets a recipe change. Multiples of 8 get a NULL deleted_at, so the
        // change is live and is_have_mod is 1; the others, such as 4 and 12, carry a deletion time
        // and must read as having none.
        for (int i = 0; i < 60; i += 4) {
            seed.exec(QStringLiteral("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, deleted_at) "
                                     "VALUES (?, ?, ?)"),
                      {QStringLiteral("rc-%1").arg(i), items.at(i),
                       i % 8 == 0 ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(5)});
        }

        qsizetype compared = 0;
        // Three filters times two orders make six comparisons: no filter, one department, and two
        // departments, which needs more than one placeholder.
        for (const QJsonObject &json : {QJsonObject{{"is_group_receipt_item", true}},
                                        QJsonObject{{"is_group_receipt_item", true}, {"departmentsId", QJsonArray{3}}},
                                        QJsonObject{{"is_group_receipt_item", true}, {"departmentsId", QJsonArray{3, 5}}}}) {
            const TermianlConfig config(json);
            for (const QString &uuid : {order, second}) {
                // The binds are the order uuid twice, once for the total and once for the WHERE
                // clause, followed by one value per department. The former statement takes its
                // placeholders in the same order, so one list serves both.
                const auto [sql, binds] = SqlOrderItemsModel::query(uuid, config);
                // The clause gets one placeholder per bind beyond the two uuids: departments 3 and
                // 5 give four binds and "AND d.id IN (?,?)". If the number of uuid binds in the
                // model's query changes, the 2 here must change with it.
                const QString clause = config.departmentsId.isEmpty()
                                           ? QString()
                                           : QStringLiteral("AND d.id IN (%1)")
                                                 .arg(QStringList(binds.size() - 2, QStringLiteral("?")).join(QLatin1Char(',')));
                const QStringList former = BoardFixture::allRows(formerMergingStatement.arg(clause), binds);
                // allRows reports a failure as a row, so two statements failing with the same text
                // would compare equal. This check rules that out; value(0) is an empty string when
                // there are no rows, so an empty result passes.
                QVERIFY2(!former.value(0).startsWith(QStringLiteral("failed: ")), qPrintable(former.value(0)));
                // The comparison covers column names, column order and row order as well as
                // values, so renaming or moving a selected column fails it too.
                QCOMPARE(BoardFixture::allRows(sql, binds), former);
                compared += former.size();
            }
        }
        // The fixture gives both statements plenty of lines to differ on.
        QVERIFY2(compared > 30, qPrintable(QString::number(compared)));
    }

    // Every form of the item statement finds the order's items through
    // indexes: its cost follows the order's items, not the whole board's.
    void itemStatementsReadOnlyTheOrdersRows()
    {
        // Covers merging and plain listing, each with and without departments. A statement that
        // can't be planned comes back from fullReads as a "no plan" step, so it fails the
        // comparison instead of passing as an empty list.
        for (const QJsonObject &json : {QJsonObject{{"is_group_receipt_item", true}},
                                        QJsonObject{{"is_group_receipt_item", false}},
                                        QJsonObject{{"is_group_receipt_item", true}, {"departmentsId", QJsonArray{3}}},
                                        QJsonObject{{"is_group_receipt_item", false}, {"departmentsId", QJsonArray{3}}}})
            QCOMPARE(BoardFixture::fullReads(SqlOrderItemsModel::query(order, TermianlConfig(json))), QStringList());
    }

    void plainListingShowsEveryItemInOrder()
    {
        // The later item is seeded first, so the expected order can only come from the creation
        // time and not from the order of insertion.
        board->seed.item(receipt, {.menuId = 1, .quantity = 2, .createdAt = 2, .comment = "без лука"});
        board->seed.item(receipt, {.menuId = 1, .quantity = 1, .createdAt = 1});
        board->terminal({{"is_group_receipt_item", false}});
        SqlOrderItemsModel model(&board->env, order);
        awaitFuture(model.update());
        QCOMPARE(lines(model), QStringList({"Бургер 1 pending", "Бургер 2 pending"}));
        QCOMPARE(value(model, 1, Role::CommentRole).toString(), QStringLiteral("без лука"));
        QCOMPARE(value(model, 1, Role::CreatedAtRole).toLongLong(), 2);
        // Entry 1 was seeded without a measurement, so the expected unit is the seed's default.
        QCOMPARE(value(model, 1, Role::MeasurementRole).toString(), QStringLiteral("шт"));
    }

    // The loaded row keeps both the group's sum and the single item's quantity, and data() picks
    // one by the terminal's switch at the moment of reading. The same row therefore gives 2 and
    // then 1 with no load between the two reads.
    void quantityFollowsTheGroupingSwitchWhenRead()
    {
        board->seed.item(receipt, {.menuId = 1, .quantity = 1});
        board->seed.item(receipt, {.menuId = 1, .quantity = 1});
        SqlOrderItemsModel model(&board->env, order);
        awaitFuture(model.update());
        QCOMPARE(value(model, 0, Role::QuantityRole).toDouble(), 2.0);
        board->terminal({{"is_group_receipt_item", false}});
        QCOMPARE(value(model, 0, Role::QuantityRole).toDouble(), 1.0);
    }

    // A recipe's name is appended in brackets to the menu name, and an item without a recipe gets
    // no brackets. The first two items share entry 1 and a status but differ in recipe, so they
    // remain two lines even though merging is on.
    void recipeNameFollowsTheMenuName()
    {
        board->seed.recipe(9, QStringLiteral("Big"));
        board->seed.item(receipt, {.menuId = 1, .recipeId = 9, .createdAt = 1});
        board->seed.item(receipt, {.menuId = 1, .createdAt = 2});
        board->seed.department(3, QStringLiteral("Кухня"), QStringLiteral("#ff8800"));
        board->seed.menu({.id = 5, .name = QStringLiteral("Суп"), .departmentId = 3});
        board->seed.item(receipt, {.menuId = 5, .createdAt = 3});
        SqlOrderItemsModel model(&board->env, order);
        awaitFuture(model.update());
        QCOMPARE(value(model, 0, Role::MenuNameRole).toString(), QStringLiteral("Бургер(Big)"));
        QCOMPARE(value(model, 1, Role::MenuNameRole).toString(), QStringLiteral("Бургер"));
        // Entry 1 has no department, so the colour read through the join is NULL and comes out as
        // an empty string.
        QCOMPARE(value(model, 1, Role::DepartmentColorRole).toString(), QString());
        QCOMPARE(value(model, 2, Role::DepartmentColorRole).toString(), QStringLiteral("#ff8800"));
    }

    // The two listing modes are separate forms of the statement, so a filter has to hold in each.
    // Two later tests reuse this table, which makes its "grouped" column part of their input as
    // well.
    void leavesOutItemsNotInWork_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::newRow("merging") << true;
        QTest::newRow("plain") << false;
    }

    void leavesOutItemsNotInWork()
    {
        QFETCH(bool, grouped);
        board->terminal({{"is_group_receipt_item", grouped}});
        // Only this item meets every condition. Each one after it breaks a single condition: not
        // in work, returned, deleted, on a receipt of a type that isn't listed, or on a deleted
        // receipt.
        board->seed.item(receipt, {.menuId = 1, .comment = "listed"});
        board->seed.item(receipt, {.menuId = 1, .inWork = false});
        board->seed.item(receipt, {.menuId = 1, .returned = true});
        board->seed.item(receipt, {.menuId = 1, .deleted = true});
        for (const QString type : {"return", "advance", "pre_payment"})
            board->seed.item(board->seed.receipt(order, type), {.menuId = 1});
        board->seed.item(board->seed.receipt(order, QStringLiteral("full"), true), {.menuId = 1});

        SqlOrderItemsModel model(&board->env, order);
        awaitFuture(model.update());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(value(model, 0, Role::CommentRole).toString(), QStringLiteral("listed"));
    }

    void departmentsNarrowTheLines_data() { leavesOutItemsNotInWork_data(); }

    void departmentsNarrowTheLines()
    {
        QFETCH(bool, grouped);
        board->seed.department(3, QStringLiteral("Кухня"), QString());
        board->seed.department(5, QStringLiteral("Бар"), QString());
        board->seed.menu({.id = 13, .name = QStringLiteral("Суп"), .departmentId = 3});
        board->seed.menu({.id = 15, .name = QStringLiteral("Чай"), .departmentId = 5});
        board->seed.item(receipt, {.menuId = 13});
        board->seed.item(receipt, {.menuId = 15});
        board->seed.item(receipt, {.menuId = 1});
        // Department 7 doesn't exist and must simply match nothing. The item of entry 1 is dropped
        // too: it has no department, and in SQL a NULL id is not IN any list.
        board->terminal({{"is_group_receipt_item", grouped}, {"departmentsId", QJsonArray{3, 7}}});
        SqlOrderItemsModel model(&board->env, order);
        awaitFuture(model.update());
        QCOMPARE(lines(model), QStringList({"Суп 1 pending"}));
    }

    void quotesInAnOrderUuidAreJustPartOfTheValue_data() { leavesOutItemsNotInWork_data(); }

    // Were the uuid pasted into the statement's text, its quote would end the literal and the rest
    // would read as a condition that is true for every row. The plain listing would then show the
    // other order's item as well and have two rows.
    void quotesInAnOrderUuidAreJustPartOfTheValue()
    {
        QFETCH(bool, grouped);
        board->terminal({{"is_group_receipt_item", grouped}});
        const QString odd = QStringLiteral("o' OR '1'='1");
        // The order and its receipt are renamed together, since the receipt finds its order by
        // this value.
        board->seed.exec(QStringLiteral("UPDATE `order` SET uuid = ? WHERE uuid = ?"), {odd, order});
        board->seed.exec(QStringLiteral("UPDATE receipt SET order_uuid = ? WHERE uuid = ?"), {odd, receipt});
        board->seed.item(receipt, {.menuId = 1});
        const QString other = board->seed.order({.shiftUuid = board->shift.uuidValue()});
        board->seed.item(board->seed.receipt(other), {.menuId = 1});

        SqlOrderItemsModel oddModel(&board->env, odd);
        awaitFuture(oddModel.update());
        QCOMPARE(oddModel.rowCount(), 1);
    }

    void reloadsOnItsTablesOnly()
    {
        SqlOrderItemsModel model(&board->env, order);
        // Lets the load started on construction finish while the order is still empty. If it ran
        // after the insert below, the row would appear without any table signal.
        BoardFixture::settle();
        // The seed writes straight to the database and announces nothing, so the model learns of
        // the item only through the tablesChanged signals emitted here.
        board->seed.item(receipt, {.menuId = 1});
        // An order's own row moving on (its status) leaves its lines alone.
        Q_EMIT board->env.tablesChanged({QStringLiteral("menu")});
        Q_EMIT board->env.tablesChanged({QStringLiteral("order")});
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 0);
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt")});
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 1);
    }

    // While disabled the model ignores table changes but remembers that it missed some, and
    // enabling it brings the rows up to date.
    void switchedOffModelLoadsOnceWhenSwitchedOn()
    {
        board->seed.item(receipt, {.menuId = 1});
        SqlOrderItemsModel model(&board->env, order);
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 1);

        model.disable();
        // The update comes before the new item is seeded, so only the existing one becomes
        // "preparing". The two then differ in status and can't merge, which gives two rows after
        // the load.
        board->seed.exec(QStringLiteral("UPDATE receipt_item SET status = 'preparing'"), {});
        board->seed.item(receipt, {.menuId = 1, .status = "ready"});
        // The spies are attached after the first load, so they count only what enabling causes:
        // one insertion for the new line and one dataChanged for the line whose status moved.
        // Resetting the model or replacing its rows would break these counts.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        // A second change while disabled must not add a second load or repeat the announcements.
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 1);

        model.enable();
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(inserted.size(), 1);
        // The line that moved on is announced; nothing else is.
        QCOMPARE(changed.size(), 1);
    }

    // A failed load must leave the rows of the last good one in place, so the card doesn't go
    // blank.
    void failedLoadIsLoggedAndKeepsTheRows()
    {
        board->seed.item(receipt, {.menuId = 1});
        SqlOrderItemsModel model(&board->env, order);
        BoardFixture::settle();
        // The item statement joins recipe, so dropping the table makes the next load fail. The
        // first load has already settled by then and its row is in the model.
        board->seed.exec(QStringLiteral("DROP TABLE recipe"), {});

        LogCapture log;
        awaitFuture(model.update());
        // The text stops at the opening quote of msg, so the database's own wording isn't part of
        // the expectation.
        const QList<LogCapture::Record> records =
            log.matching(QStringLiteral("[VMODEL][ORDER_ITEM] op=load status=error msg=\""));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().level, int(LogWarning));
        // The expected name contains a lambda's number, so adding or reordering lambdas in
        // templateUpdate can change it even when the logging itself stays the same.
        QCOMPARE(records.first().function,
                 QStringLiteral("SqlOrderItemsModel::templateUpdate::<lambda_3>::operator ()"));
        QCOMPARE(model.rowCount(), 1);
    }

    void dataOutsideTheRowsOrRolesIsEmpty()
    {
        board->seed.item(receipt, {.menuId = 1});
        SqlOrderItemsModel model(&board->env, order);
        BoardFixture::settle();
        // rowCount() as a row number is one past the last row.
        QVERIFY(!model.data(model.index(model.rowCount(), 0), Role::UuidRole).isValid());
        // 265 lies just past the comment role, 264, and Qt::DisplayRole lies below the model's own
        // roles; both must give an invalid QVariant.
        QVERIFY(!value(model, 0, 265).isValid());
        QVERIFY(!value(model, 0, Qt::DisplayRole).isValid());
        QCOMPARE(model.roleNames().size(), 8);
        // The role numbers are written out, so inserting or reordering a role in the enum fails
        // here even if each name still fits its role.
        QCOMPARE(model.roleNames().value(258), QByteArray("quantityRole"));
        QCOMPARE(model.roleNames().value(264), QByteArray("commentRole"));
    }

private:
    // Owns the database and the environment. Models are given a pointer to its env, so they are
    // locals of the test functions and are gone before cleanup releases it.
    std::unique_ptr<BoardFixture> board;
    // Uuid of the order that init creates; most tests build their model for it.
    QString order;
    // Uuid of that order's first receipt, to which tests add the items they expect to see.
    QString receipt;
};

KV_TEST_GUILESS_MAIN(TestSqlOrderItemsModel)
#include "tst_sqlorderitemsmodel.moc"
