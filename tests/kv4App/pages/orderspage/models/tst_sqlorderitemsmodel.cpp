// The item lines of one order card over a real point database: merging of like
// items, the department filter, what is left out, reloads and failures.

#include "boardfixture.h"
#include "logcapture.h"
#include "pages/orderspage/models/sqlorderitemsmodel.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

using Role = SqlOrderItemsModel::Role;

QVariant value(const SqlOrderItemsModel &model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

// "name quantity status" per line, in the model's order.
QStringList lines(const SqlOrderItemsModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row) {
        list << QStringLiteral("%1 %2 %3")
                    .arg(value(model, row, Role::MenuNameRole).toString())
                    .arg(value(model, row, Role::QuantityRole).toDouble())
                    .arg(value(model, row, Role::StatusRole).toString());
    }
    return list;
}

} // namespace

class TestSqlOrderItemsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        board = std::make_unique<BoardFixture>();
        order = board->seed.order({.shiftUuid = board->shift.uuidValue()});
        receipt = board->seed.receipt(order);
        board->seed.menu({.id = 1, .name = QStringLiteral("Бургер")});
    }
    void cleanup() { board.reset(); }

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
        got.sort();
        QStringList expected{"Бургер 3 pending", "Бургер 1 ready", "Бургер 1 pending", "Пиво 0.5 pending",
                             "Пиво 0.5 pending", "Сыр 1 pending",   "Сыр 1 pending",    "Вода 1 pending",
                             "Вода 1 pending"};
        expected.sort();
        QCOMPARE(got, expected);
    }

    void plainListingShowsEveryItemInOrder()
    {
        board->seed.item(receipt, {.menuId = 1, .quantity = 2, .createdAt = 2, .comment = "без лука"});
        board->seed.item(receipt, {.menuId = 1, .quantity = 1, .createdAt = 1});
        board->terminal({{"is_group_receipt_item", false}});
        SqlOrderItemsModel model(&board->env, order);
        awaitFuture(model.update());
        QCOMPARE(lines(model), QStringList({"Бургер 1 pending", "Бургер 2 pending"}));
        QCOMPARE(value(model, 1, Role::CommentRole).toString(), QStringLiteral("без лука"));
        QCOMPARE(value(model, 1, Role::CreatedAtRole).toLongLong(), 2);
        QCOMPARE(value(model, 1, Role::MeasurementRole).toString(), QStringLiteral("шт"));
    }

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
        QCOMPARE(value(model, 1, Role::DepartmentColorRole).toString(), QString());
        QCOMPARE(value(model, 2, Role::DepartmentColorRole).toString(), QStringLiteral("#ff8800"));
    }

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
        board->terminal({{"is_group_receipt_item", grouped}, {"departmentsId", QJsonArray{3, 7}}});
        SqlOrderItemsModel model(&board->env, order);
        awaitFuture(model.update());
        QCOMPARE(lines(model), QStringList({"Суп 1 pending"}));
    }

    void quotesInAnOrderUuidAreJustPartOfTheValue_data() { leavesOutItemsNotInWork_data(); }

    void quotesInAnOrderUuidAreJustPartOfTheValue()
    {
        QFETCH(bool, grouped);
        board->terminal({{"is_group_receipt_item", grouped}});
        const QString odd = QStringLiteral("o' OR '1'='1");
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
        BoardFixture::settle();
        board->seed.item(receipt, {.menuId = 1});
        Q_EMIT board->env.tablesChanged({QStringLiteral("menu")});
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 0);
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt")});
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 1);
    }

    void switchedOffModelLoadsOnceWhenSwitchedOn()
    {
        board->seed.item(receipt, {.menuId = 1});
        SqlOrderItemsModel model(&board->env, order);
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 1);

        model.disable();
        board->seed.item(receipt, {.menuId = 1, .status = "ready"});
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 1);

        model.enable();
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(changed.size(), 1);
    }

    void failedLoadIsLoggedAndKeepsTheRows()
    {
        board->seed.item(receipt, {.menuId = 1});
        SqlOrderItemsModel model(&board->env, order);
        BoardFixture::settle();
        board->seed.exec(QStringLiteral("DROP TABLE recipe"), {});

        LogCapture log;
        awaitFuture(model.update());
        const QList<LogCapture::Record> records =
            log.matching(QStringLiteral("[VMODEL][ORDER_ITEM] op=load status=error msg=\""));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().level, int(LogWarning));
        QCOMPARE(records.first().function,
                 QStringLiteral("SqlOrderItemsModel::templateUpdate::<lambda_3>::operator ()"));
        QCOMPARE(model.rowCount(), 1);
    }

    void dataOutsideTheRowsOrRolesIsEmpty()
    {
        board->seed.item(receipt, {.menuId = 1});
        SqlOrderItemsModel model(&board->env, order);
        BoardFixture::settle();
        QVERIFY(!model.data(model.index(model.rowCount(), 0), Role::UuidRole).isValid());
        QVERIFY(!value(model, 0, 265).isValid());
        QVERIFY(!value(model, 0, Qt::DisplayRole).isValid());
        QCOMPARE(model.roleNames().size(), 8);
        QCOMPARE(model.roleNames().value(258), QByteArray("quantityRole"));
        QCOMPARE(model.roleNames().value(264), QByteArray("commentRole"));
    }

private:
    std::unique_ptr<BoardFixture> board;
    QString order;
    QString receipt;
};

QTEST_GUILESS_MAIN(TestSqlOrderItemsModel)
#include "tst_sqlorderitemsmodel.moc"
