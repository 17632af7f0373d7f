// The order board's list of orders over a real point database: which orders
// it lists and with which counts, when it reloads, and the per-order item
// models it keeps.

#include "boardfixture.h"
#include "logcapture.h"
#include "pages/orderspage/models/departmentlist.h"
#include "pages/orderspage/models/sqlordersviewmodel.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

using Role = SqlOrdersViewModel::Role;

// Goes through index() as a view would, so a row or role the model does not know gives an invalid
// QVariant here instead of a crash.
QVariant value(const SqlOrdersViewModel &model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

// Follows the model's own row order and sorts nothing, so comparing the result with a list checks
// which orders are shown and their sequence together.
QStringList numbers(const SqlOrdersViewModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << value(model, row, Role::NumberRole).toString();
    return list;
}

// The pointer belongs to the orders model, which keeps one item model per listed order and may
// delete it on a reload or when its last card goes. Callers that go on past such a point hold it
// in a QPointer. A variant of another type would come back as null.
SqlOrderItemsModel *itemModelAt(const SqlOrdersViewModel &model, int row)
{
    return value(model, row, Role::ItemModelRole).value<SqlOrderItemsModel *>();
}

// The board's former statement, one row per order joined with its place and
// waiter on every item line. Placeholder: the paid and department filters.
const QString &formerStatement()
{
    // The joins are LEFT joins, but the conditions on ri and r in WHERE drop an order without a
    // matching receipt item, so an empty order gives no row. A missing table, hall or waiter
    // merely leaves its columns null. The filters go in at %1, after the shift's placeholder, so
    // the shift has to be the first bound value.
    static const QString sql = QStringLiteral(
        " SELECT   o.uuid, o.number, o.created_at, o.status, t.name AS table_name,   h.name AS hall_name, u.firstname "
        "AS user_firstname,   u.lastname AS user_lastname, count( ri.uuid ) AS ri_count,   SUM(CASE WHEN ri.status = "
        "'ready' THEN 1 ELSE 0 END) AS ri_ready_count,   SUM(CASE WHEN ri.status = 'preparing' THEN 1 ELSE 0 END) AS "
        "ri_preparing_count  FROM 'order' o  LEFT JOIN receipt r ON r.order_uuid = o.uuid  LEFT JOIN receipt_item ri "
        "ON ri.receipt_uuid = r.uuid  LEFT JOIN 'table' t ON o.table_uuid = t.uuid  LEFT JOIN hall h ON t.hall_uuid = "
        "h.uuid  LEFT JOIN user_general u ON o.created_by = u.id  WHERE ri.in_work = 1 AND r.type != 'advance' AND "
        "r.type != 'pre_payment' AND r.type != 'return' AND ri.return_uuid IS NULL AND ri.deleted_at IS NULL AND "
        "r.deleted_at IS    NULL AND o.deleted_at IS NULL AND o.shift_uuid = ? %1 GROUP BY o.uuid  ORDER BY "
        "o.created_at ASC ");
    return sql;
}

// The paid and department filters of the board's statement, as spliced in
// after the shift; null when the statement has no such place.
QString filtersOf(const QString &sql)
{
    // Both markers have to match the text of the model's statement to the letter, spaces included.
    // Rewording the statement around them makes this function return null, which the comparison
    // with the former statement reports as a failure.
    static const QString before = QStringLiteral("o.shift_uuid = ? ");
    static const QString after = QStringLiteral("GROUP BY o.created_at");
    const qsizetype from = sql.indexOf(before);
    const qsizetype to = sql.indexOf(after);
    // A missing end marker gives -1, which is below any found start, so the second test covers
    // that case as well as markers in the wrong order.
    if (from < 0 || to < from)
        return {};
    // The cut starts after the start marker, trailing space included, and stops before the end
    // marker. For "o.shift_uuid = ? AND x GROUP BY o.created_at" it gives "AND x ". A statement
    // with nothing in between gives an empty string that is not null, so it stays distinct from a
    // missing marker.
    return sql.mid(from + before.size(), to - from - before.size());
}

} // namespace

// Runs every test, and every data row of a test, on a board of its own. The models are locals of
// the test functions and point into the board's env, so they are gone before cleanup() destroys
// it; a model kept as a member would break that order. The helpers sit in a plain private section
// because QTest would run them as tests if they were slots.
class TestSqlOrdersViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test function and again before each of its data rows, so
    // nothing a test writes, renames or drops reaches the next one.
    void init() { board = std::make_unique<BoardFixture>(); }
    void cleanup() { board.reset(); }

    // Seeds three orders out of time order and checks the columns of the rows, the left joins and
    // the counts that decide whether an order can be finished.
    void listsTheShiftsOrdersWithTheirCounts()
    {
        const QString hall = board->seed.hall(QStringLiteral("Веранда"));
        const QString table = board->seed.table(hall, QStringLiteral("Стол 4"));
        board->seed.user(7, QStringLiteral("Анна"), QStringLiteral("Смирнова"));
        // Number 12 is written before number 11 but created later (2000 against 1000), so the
        // expected order 11, 12, 13 can come from the creation time but not from the order of
        // insertion.
        board->orderWithItems(QStringLiteral("12"), {"ready", "ready", "preparing"},
                       {.createdAt = 2000, .tableUuid = table, .createdBy = 7});
        const QString older = board->orderWithItems(QStringLiteral("11"), {"pending"}, {.createdAt = 1000});
        board->orderWithItems(QStringLiteral("13"), {"ready", "ready"}, {.createdAt = 3000});
        // A second receipt of order 11 with an item that is not in work. The count expected for
        // that order stays 1, which shows that such an item is left out without hiding the order's
        // other items.
        board->seed.item(board->seed.receipt(older), {.status = QStringLiteral("ready"), .inWork = false});

        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());

        QCOMPARE(numbers(model), QStringList({"11", "12", "13"}));
        QCOMPARE(value(model, 0, Role::UuidRole).toString(), older);
        QCOMPARE(value(model, 0, Role::ItemCountRole).toInt(), 1);
        // Order 11 has no table, yet it is listed with an empty name: the missing place must not
        // drop the row.
        QCOMPARE(value(model, 0, Role::TableNameRole).toString(), QString());
        QCOMPARE(value(model, 1, Role::CreatedAtRole).toLongLong(), 2000);
        QCOMPARE(value(model, 1, Role::TableNameRole).toString(), QStringLiteral("Стол 4"));
        QCOMPARE(value(model, 1, Role::HallNameRole).toString(), QStringLiteral("Веранда"));
        QCOMPARE(value(model, 1, Role::UserFirstNameRole).toString(), QStringLiteral("Анна"));
        QCOMPARE(value(model, 1, Role::UserLastNameRole).toString(), QStringLiteral("Смирнова"));
        QCOMPARE(value(model, 1, Role::StatusNameRole).toString(), QStringLiteral("created"));
        QCOMPARE(value(model, 1, Role::ItemCountRole).toInt(), 3);
        QCOMPARE(value(model, 1, Role::ItemCountReadyRole).toInt(), 2);
        QCOMPARE(value(model, 1, Role::ItemCountPreparingRole).toInt(), 1);
        // Two of the three items are ready, so the order cannot be finished; in the next check
        // both items of order 13 are ready and it can.
        QCOMPARE(value(model, 1, Role::CanFinishRole).toBool(), false);
        QCOMPARE(value(model, 2, Role::CanFinishRole).toBool(), true);
    }

    // Each row but the control departs from a listed order in one respect. The control shows that
    // the seeding itself yields a visible order, without which the zero counts of the other rows
    // would prove nothing.
    void leavesOutWhatIsNotInWork_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("control: listed") << "plain";
        QTest::newRow("advance receipt") << "advance";
        QTest::newRow("pre-payment receipt") << "pre_payment";
        QTest::newRow("return receipt") << "return";
        QTest::newRow("deleted receipt") << "deleted receipt";
        QTest::newRow("deleted item") << "deleted item";
        QTest::newRow("returned item") << "returned item";
        QTest::newRow("item not in work") << "not in work";
        QTest::newRow("deleted order") << "deleted order";
        QTest::newRow("order of another shift") << "other shift";
        QTest::newRow("order already given") << "given";
        QTest::newRow("unpaid order") << "unpaid";
    }

    void leavesOutWhatIsNotInWork()
    {
        QFETCH(QString, variant);
        // Starts from a paid, undeleted order of the current shift; the lines below change just
        // the property that the variant names.
        BoardSeed::OrderRow orderRow{.shiftUuid = board->shift.uuidValue()};
        orderRow.deleted = variant == QLatin1String("deleted order");
        orderRow.isPaid = variant != QLatin1String("unpaid");
        if (variant == QLatin1String("other shift"))
            orderRow.shiftUuid = QStringLiteral("shift-closed");
        if (variant == QLatin1String("given"))
            orderRow.status = QStringLiteral("given");
        const QString order = board->seed.order(orderRow);
        // For these three variants the variant's name is itself the receipt type to store. The
        // others get the type "full", which the board lists.
        const bool typed = QStringList({"advance", "pre_payment", "return"}).contains(variant);
        const QString receipt = board->seed.receipt(order, typed ? variant : QStringLiteral("full"),
                                                    variant == QLatin1String("deleted receipt"));
        // One item per order, so leaving out that item or its receipt has to leave out the order
        // as well: an order with nothing in work gives no row rather than a row with count 0.
        board->seed.item(receipt, {.inWork = variant != QLatin1String("not in work"),
                                   .returned = variant == QLatin1String("returned item"),
                                   .deleted = variant == QLatin1String("deleted item")});

        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        QCOMPARE(model.rowCount(), variant == QLatin1String("plain") ? 1 : 0);
    }

    // The counterpart of the "unpaid order" row above: the same kind of order is listed once the
    // terminal's setting is on. The setting is made before the model is built.
    void unpaidOrdersWhenTheTerminalShowsThem()
    {
        board->orderWithItems(QStringLiteral("1"), {"pending"}, {.isPaid = false});
        board->terminal({{"is_show_non_paid_orders", true}});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        QCOMPARE(numbers(model), QStringList({"1"}));
    }

    // The department filter chooses orders, not item lines: one matching item is enough to list an
    // order, and its other items are still counted.
    void departmentsKeepOrdersWithOneOfTheirItems()
    {
        board->seed.department(3, QStringLiteral("Кухня"), QStringLiteral("#ff0000"));
        board->seed.department(5, QStringLiteral("Бар"), QStringLiteral("#00ff00"));
        board->seed.menu({.id = 1, .departmentId = 3});
        board->seed.menu({.id = 2, .departmentId = 5});
        const QString mixed = board->seed.order({.shiftUuid = board->shift.uuidValue(), .number = "1", .createdAt = 1});
        const QString mixedReceipt = board->seed.receipt(mixed);
        board->seed.item(mixedReceipt, {.menuId = 1});
        board->seed.item(mixedReceipt, {.menuId = 2});
        const QString bar = board->seed.order({.shiftUuid = board->shift.uuidValue(), .number = "2", .createdAt = 2});
        board->seed.item(board->seed.receipt(bar), {.menuId = 2});

        // Order 1 has an item of department 3 and is kept; order 2 has items of department 5 alone
        // and is not. Department 12 does not exist on this board and must do no harm in the list.
        board->terminal({{"departmentsId", QJsonArray{3, 12}}});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        QCOMPARE(numbers(model), QStringList({"1"}));
        // Both items are counted, although the second belongs to department 5, which the terminal
        // did not choose. A filter on the joined item lines would give 1 here.
        QCOMPARE(value(model, 0, Role::ItemCountRole).toInt(), 2);
    }

    void departmentListTakesWholeNumbersOnly()
    {
        // A text and a fraction both turn into 0, and the whole numbers pass through. Entries are
        // replaced and not dropped, so the result has as many values as the array, which matters
        // if placeholders are counted from either one.
        const QJsonArray ids{3, QStringLiteral("a"), 2.5, 12};
        QCOMPARE(departmentIds(ids), QVariantList({3, 0, 0, 12}));
    }

    // Without a shift there is nothing to ask the database for. The model then leaves its rows as
    // they are instead of clearing the board.
    void noShiftRunsNoQueryAndKeepsTheRows()
    {
        board->orderWithItems(QStringLiteral("1"), {"pending"});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        QCOMPARE(model.rowCount(), 1);

        // This order is in the database before the shift is taken away, so a query that ran after
        // all could show up as a second row.
        board->orderWithItems(QStringLiteral("2"), {"pending"});
        board->env.generalShift.set(Shift());
        const VoidFuture load = model.update();
        // Checked before the event loop gets a turn: the future has to come back finished, not
        // finish later. Settling afterwards gives a stray load the chance to change the rows.
        QVERIFY(load.isFinished());
        BoardFixture::settle();
        QCOMPARE(numbers(model), QStringList({"1"}));
    }

    // Halls are in the list although the statement reads the hall's name: a change to that table
    // alone does not reload the board. A set of several tables reloads when one of them matters.
    void reloadsOnTheBoardsTables_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("items and tasks") << QStringList{"receipt_item", "kkt_task"} << true;
        QTest::newRow("orders") << QStringList{"order"} << true;
        QTest::newRow("receipts") << QStringList{"receipt"} << true;
        QTest::newRow("halls") << QStringList{"hall"} << false;
        QTest::newRow("shifts") << QStringList{"shift"} << false;
    }

    void reloadsOnTheBoardsTables()
    {
        QFETCH(QStringList, tables);
        QFETCH(bool, reloads);
        // Neither this test nor the model's constructor asks for a load, so the model is empty
        // until the signal. A row can therefore come from the announced change alone, and the
        // tables marked false must leave the count at 0.
        SqlOrdersViewModel model(&board->env);
        board->orderWithItems(QStringLiteral("1"), {"pending"});

        Q_EMIT board->env.tablesChanged(TableSet(tables.begin(), tables.end()));
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), reloads ? 1 : 0);
    }

    // An order moving on ("order" changed) shows on its own row, which alone
    // is announced; no card's item lines are read again for it.
    void orderChangeTouchesItsRowOnly()
    {
        const QString first = board->orderWithItems(QStringLiteral("1"), {"ready"});
        board->orderWithItems(QStringLiteral("2"), {"ready"});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        SqlOrderItemsModel *items = itemModelAt(model, 0);
        // The item lines load on their own after the model is first asked for. Waiting here makes
        // sure they were read with the old status; a first load finishing later would read the new
        // one and spoil the check below.
        QTRY_COMPARE(items->rowCount(), 1);

        board->seed.exec(QStringLiteral("UPDATE `order` SET status = 'packaged' WHERE uuid = ?"), {first});
        // Written without announcing it. If the order change made the item model read again, the
        // line would show "preparing", so the "ready" expected below proves that it did not.
        board->seed.exec(QStringLiteral("UPDATE receipt_item SET status = 'preparing' WHERE receipt_uuid IN "
                                        "(SELECT uuid FROM receipt WHERE order_uuid = ?)"),
                         {first});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        Q_EMIT board->env.tablesChanged({QStringLiteral("order")});
        BoardFixture::settle();
        QCOMPARE(value(model, 0, Role::StatusNameRole).toString(), QStringLiteral("packaged"));
        // Both orders are read again by the reload, but just one differs, so one signal for row 0
        // is expected and not one covering the whole list.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(items->data(items->index(0, 0), SqlOrderItemsModel::StatusRole).toString(), QStringLiteral("ready"));

        // Now the item table is announced, and the same item model picks up the status that was
        // written earlier.
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        BoardFixture::settle();
        QCOMPARE(items->data(items->index(0, 0), SqlOrderItemsModel::StatusRole).toString(), QStringLiteral("preparing"));
    }

    // The board's statement, with and without kitchen departments, reaches
    // every order, receipt, item, table and hall through an index.
    void boardStatementReadsThroughIndexes()
    {
        // The three settings give differently built statements: the default, one with departments
        // and one that includes unpaid orders. Each has to get by without reading a whole table.
        for (const QJsonObject &json : {QJsonObject{}, QJsonObject{{"departmentsId", QJsonArray{3, 5}}},
                                        QJsonObject{{"is_show_non_paid_orders", true}}}) {
            const auto statement = SqlOrdersViewModel::query(board->shift.uuidValue(), TermianlConfig(json));
            // fullReads() returns what it objects to, so an empty list is the pass, and a failure
            // prints the offending entries.
            QCOMPARE(BoardFixture::fullReads(statement), QStringList());
            // One order's row is found by its uuid, not among the shift's orders.
            const auto one = SqlOrdersViewModel::query(board->shift.uuidValue(), TermianlConfig(json), "o-1");
            QCOMPARE(BoardFixture::fullReads(one), QStringList());
            // The pattern ends right after (uuid=?), so a search that goes in by the shift, or by
            // the shift and something more, does not match. On a failure the whole plan is
            // printed.
            QVERIFY2(BoardFixture::plan(one).contains(QRegularExpression(QStringLiteral("^SEARCH o USING .*\\(uuid=\\?\\)$"))),
                     qPrintable(BoardFixture::plan(one).join(QLatin1Char('\n'))));
        }
    }

    // The board's statement gives, row by row and column by column, what the
    // former one gave over a board with two shifts, deleted, unpaid and empty
    // orders, receipts of every type, items of every state and departments,
    // orders created in the same second, with and without a table or waiter,
    // under every filter the terminal can set.
    void boardStatementGivesTheFormerRows()
    {
        seedRichBoard();
        for (const TermianlConfig &config : everyFilter()) {
            // The same bound values serve both statements, so both must take them in the same
            // order: the shift first, then those of the filters.
            const auto [sql, binds] = SqlOrdersViewModel::query(board->shift.uuidValue(), config);
            // The former statement, under the same filters.
            const QString filters = filtersOf(sql);
            // Stops the test when the statement's text no longer has the markers; otherwise the
            // former statement would run without filters and the difference would look like a
            // fault in the rows.
            QVERIFY(!filters.isNull());
            const QString former = formerStatement().arg(filters);
            const QStringList rows = BoardFixture::allRows(former, binds);
            // Guards against an empty comparison: two statements that return nothing would be
            // equal as well.
            QVERIFY2(rows.size() > 5, qPrintable(rows.join(QLatin1Char('\n'))));
            // Compares ordered lists, so orders created in the same second have to come in the
            // same sequence as before, not just be present.
            QCOMPARE(BoardFixture::allRows(sql, binds), rows);
        }
    }

    // The statement of one order gives, for every order of the same rich
    // board and under every filter, exactly that order's row of the whole
    // board's statement, or no row when the board lists it not.
    void oneOrdersStatementGivesItsRowOfTheBoard()
    {
        const QStringList orders = seedRichBoard();
        for (const TermianlConfig &config : everyFilter()) {
            const auto [sql, binds] = SqlOrdersViewModel::query(board->shift.uuidValue(), config);
            const QStringList rows = BoardFixture::allRows(sql, binds);
            qsizetype found = 0;
            for (const QString &order : orders) {
                const auto one = SqlOrdersViewModel::query(board->shift.uuidValue(), config, order);
                // Picks the board's row for this order by its first column. The uuid is escaped
                // and closed by the separator, so it cannot match as the beginning of a longer
                // one. An order that is not listed gives an empty list, which its own statement
                // has to give too.
                const QStringList expected = rows.filter(QRegularExpression(
                    QStringLiteral("^uuid=%1\\|").arg(QRegularExpression::escape(order))));
                QCOMPARE(BoardFixture::allRows(one.first, one.second), expected);
                found += expected.size();
            }
            // Every row of the board was claimed by one of the seeded orders, so no row was missed
            // by the pattern.
            QCOMPARE(found, rows.size());
            // Makes sure that both cases occurred under each filter: orders with a row and orders
            // without one.
            QVERIFY(found > 5 && found < orders.size());
        }
    }

    // An order written on this terminal shows on its own row at once, before
    // any reload: moved on in place, gone when given out or deleted; a row
    // whose place in the list would change, and an order not listed, wait for
    // the reload. The reload that follows leaves the rows a fresh load gives.
    void writtenOrderShowsAtOnce_data()
    {
        // numbersAtOnce, statusAtOnce and changesAtOnce describe the model after the row signal
        // and before the reload. An empty status belongs to the rows whose order has left the
        // list, where no status is looked up.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("numbersAtOnce");
        QTest::addColumn<QString>("statusAtOnce");
        QTest::addColumn<int>("changesAtOnce");
        const QString moveOn = QStringLiteral("UPDATE `order` SET status = 'packaged' WHERE uuid = ?");
        QTest::newRow("moved on") << moveOn << "2" << QStringList{"1", "2", "3"} << "packaged" << 1;
        QTest::newRow("given out") << QStringLiteral("UPDATE `order` SET status = 'given' WHERE uuid = ?") << "2"
                                   << QStringList{"1", "3"} << "" << 0;
        QTest::newRow("deleted") << QStringLiteral("UPDATE `order` SET deleted_at = 5 WHERE uuid = ?") << "2"
                                 << QStringList{"1", "3"} << "" << 0;
        // The order would move from the middle to the end (from 1002 to 9000), so its row keeps
        // its old place and its old status "created" until the reload sorts it in.
        QTest::newRow("now the newest") << QStringLiteral(
            "UPDATE `order` SET status = 'packaged', created_at = 9000 WHERE uuid = ?") << "2"
                                        << QStringList{"1", "2", "3"} << "created" << 0;
        // Order 4 is unpaid and so not on the board. Its change must neither add a row nor
        // announce one; its status column is not used, since the order is not found in the list.
        QTest::newRow("not listed") << moveOn << "4" << QStringList{"1", "2", "3"} << "created" << 0;
    }

    void writtenOrderShowsAtOnce()
    {
        QFETCH(QString, change);
        QFETCH(QString, order);
        QFETCH(QStringList, numbersAtOnce);
        QFETCH(QString, statusAtOnce);
        QFETCH(int, changesAtOnce);
        QHash<QString, QString> uuids;
        // The creation times are 1001, 1002 and 1003, all different, so the expected sequence does
        // not rest on how equal times are sorted.
        for (const char *number : {"1", "2", "3"})
            uuids.insert(QLatin1String(number), board->orderWithItems(QLatin1String(number), {"ready"},
                                                                      {.createdAt = 1000 + QByteArray(number).toInt()}));
        uuids.insert(QStringLiteral("4"), board->orderWithItems(QStringLiteral("4"), {"ready"}, {.isPaid = false}));
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        QCOMPARE(numbers(model), QStringList({"1", "2", "3"}));

        // The write itself tells the model nothing. The signal below stands in for the
        // announcement that normally goes with it.
        board->seed.exec(change, {uuids.value(order)});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // Names the table and the uuids of the written rows, unlike tablesChanged, which names
        // tables alone. This is what lets the model read one row instead of the whole board.
        Q_EMIT board->env.rowsChanged(QStringLiteral("order"), {uuids.value(order)});
        BoardFixture::settle();
        QCOMPARE(numbers(model), numbersAtOnce);
        QCOMPARE(changed.size(), changesAtOnce);
        // Rules out an update done by removing the row and inserting it again, which would end
        // with the same numbers but make a view rebuild its card.
        QCOMPARE(inserted.size(), 0);
        // Looks for the row by its number, as the rows after a removed one move up. It gives -1
        // when the order is gone or was not listed, and the status check is skipped.
        const qsizetype row = numbersAtOnce.indexOf(order);
        if (row >= 0)
            QCOMPARE(value(model, int(row), Role::StatusNameRole).toString(), statusAtOnce);

        Q_EMIT board->env.tablesChanged({QStringLiteral("order")});
        BoardFixture::settle();
        // A second model loads the same database from nothing. Comparing the two shows that the
        // quick change of one row left nothing behind that the reload failed to put right.
        SqlOrdersViewModel fresh(&board->env);
        awaitFuture(fresh.update());
        QCOMPARE(shown(model), shown(fresh));
    }

    // Changes of the board's tables announced while an order's row is read
    // again are not lost: a reload follows the row, also when reading the row
    // failed.
    void reloadFollowsTheRowBeingRead_data()
    {
        QTest::addColumn<bool>("rowFails");
        QTest::newRow("row read") << false;
        QTest::newRow("row failed") << true;
    }

    void reloadFollowsTheRowBeingRead()
    {
        QFETCH(bool, rowFails);
        const QString order = board->orderWithItems(QStringLiteral("1"), {"ready"}, {.createdAt = 1001});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        board->seed.exec(QStringLiteral("UPDATE `order` SET status = 'packaged' WHERE uuid = ?"), {order});
        // Order 2 can reach the list through a full reload alone, since the row signal below names
        // order 1. Its presence at the end proves that the reload took place.
        board->orderWithItems(QStringLiteral("2"), {"ready"}, {.createdAt = 1002});
        // With the hall table renamed the statement fails, and renaming it back lets the same
        // model recover later in the test.
        if (rowFails)
            board->seed.exec(QStringLiteral("ALTER TABLE hall RENAME TO hall_away"), {});

        LogCapture log;
        // The three signals go out with no settling between them, so the table changes can arrive
        // while the row is still being read. They have to be remembered until that read ends,
        // whether it succeeds or not.
        Q_EMIT board->env.rowsChanged(QStringLiteral("order"), {order});
        Q_EMIT board->env.tablesChanged({QStringLiteral("order")});
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        BoardFixture::settle();
        const qsizetype failures = log.matching(QStringLiteral("[VMODEL][ORDER] op=load status=error")).size();
        // The row failed, and so did the reload after it (two reloads when
        // the row was done before the changes were announced).
        QVERIFY2(rowFails ? failures >= 2 : failures == 0, qPrintable(QString::number(failures)));
        if (rowFails) {
            // A failed read changes nothing: the old row stays and order 2 is still absent.
            QCOMPARE(numbers(model), QStringList({"1"}));
            board->seed.exec(QStringLiteral("ALTER TABLE hall_away RENAME TO hall"), {});
            // Repairing the table does not start a load, so a new announcement is needed before
            // the final checks can hold.
            Q_EMIT board->env.tablesChanged({QStringLiteral("order")});
            BoardFixture::settle();
        }
        QCOMPARE(numbers(model), QStringList({"1", "2"}));
        QCOMPARE(value(model, 0, Role::StatusNameRole).toString(), QStringLiteral("packaged"));
    }

    // Only orders are read again by row; any other table waits for its reload.
    void rowsOfOtherTablesAreLeftToTheReload()
    {
        const QString order = board->orderWithItems(QStringLiteral("1"), {"ready"});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        board->seed.exec(QStringLiteral("UPDATE `order` SET status = 'packaged' WHERE uuid = ?"), {order});
        // The signal carries the uuid of a listed order but names another table. A model that
        // looked at the uuids alone would read the order again and show "packaged".
        Q_EMIT board->env.rowsChanged(QStringLiteral("receipt"), {order});
        BoardFixture::settle();
        QCOMPARE(value(model, 0, Role::StatusNameRole).toString(), QStringLiteral("created"));
    }

    void shiftChangeReloads()
    {
        // The model is built while there is no shift, so the order seeded next cannot be loaded.
        // The zero rows below are the starting point for the change of shift.
        board->env.generalShift.set(Shift());
        SqlOrdersViewModel model(&board->env);
        board->orderWithItems(QStringLiteral("1"), {"pending"});
        BoardFixture::settle();
        QCOMPARE(model.rowCount(), 0);
        // Setting the shift is the one trigger here: no table is announced and update() is not
        // called.
        board->env.generalShift.set(board->shift);
        QTRY_COMPARE(model.rowCount(), 1);
    }

    void givenOrderLeavesWithItsItemModel()
    {
        const QString order = board->orderWithItems(QStringLiteral("1"), {"ready"});
        board->orderWithItems(QStringLiteral("2"), {"ready"});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        // A QPointer turns null when its object is deleted, so the test can tell "still there but
        // switched off" from "deleted" without touching freed memory.
        QPointer<SqlOrderItemsModel> items = itemModelAt(model, 0);
        QVERIFY(items);
        // Asking twice gives the same object, so several views of one order share its lines.
        QCOMPARE(itemModelAt(model, 0), items.data());
        QTRY_COMPARE(items->rowCount(), 1);

        board->seed.exec(QStringLiteral("UPDATE `order` SET status = 'given' WHERE uuid = ?"), {order});
        Q_EMIT board->env.tablesChanged({QStringLiteral("order")});
        BoardFixture::settle();
        QCOMPARE(numbers(model), QStringList({"2"}));
        // The row is gone, but its item model outlives this reload, switched off. Code that still
        // holds the pointer is not left with a deleted object at the moment the row disappears.
        QVERIFY(items);
        QVERIFY(!items->isEnabled());

        // Dropped: no longer follows the tables, and goes at the next reload.
        board->seed.exec(QStringLiteral("UPDATE receipt_item SET deleted_at = 5"), {});
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        // Checked before settling, as the next reload deletes the model. A model that is merely
        // switched off notes a missed change as pending; one that was dropped has to ignore the
        // signal altogether.
        QVERIFY(!items->isPending());
        BoardFixture::settle();
        // The update above deleted the items of every order, order 2 included, so the board is
        // empty.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!items);
    }

    // The order leaves and returns within two reloads, and must not be given the item model that
    // was dropped when it left.
    void orderComingBackGetsANewItemModel()
    {
        const QString order = board->orderWithItems(QStringLiteral("1"), {"ready"});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        QPointer<SqlOrderItemsModel> first = itemModelAt(model, 0);

        board->seed.exec(QStringLiteral("UPDATE `order` SET status = 'given' WHERE uuid = ?"), {order});
        awaitFuture(model.update());
        board->seed.exec(QStringLiteral("UPDATE `order` SET status = 'packaged' WHERE uuid = ?"), {order});
        awaitFuture(model.update());
        QCOMPARE(model.rowCount(), 1);
        // If the old model has been deleted, first is null by now; if it still exists, it has to
        // be another object. A plain pointer would not do, because a new object may get the
        // address of a deleted one.
        QVERIFY(itemModelAt(model, 0) != first.data());
    }

    void switchedOffItemModelsReloadOnceWhenShownAgain()
    {
        const QString order = board->orderWithItems(QStringLiteral("1"), {"pending"});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        SqlOrderItemsModel *items = itemModelAt(model, 0);
        QTRY_COMPARE(items->rowCount(), 1);
        const auto statusOf = [items] {
            return items->data(items->index(0, 0), SqlOrderItemsModel::StatusRole).toString();
        };

        // Switches off the item models that exist now. The list of orders itself goes on
        // reloading, as the ready count checked below shows.
        model.disableItemModels();
        board->seed.exec(QStringLiteral("UPDATE receipt_item SET status = 'ready'"), {});
        // Announced twice on purpose: the item model has to remember that it missed something, not
        // how often, so that one reload makes up for both.
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        BoardFixture::settle();
        QCOMPARE(value(model, 0, Role::ItemCountReadyRole).toInt(), 1);
        // The order's row already counts a ready item while its item model still shows the old
        // line. This difference is accepted as long as the item models are switched off.
        QCOMPARE(statusOf(), QStringLiteral("pending"));
        QVERIFY(items->isPending());

        // An order that first shows up meanwhile gets a model that loads at once.
        board->orderWithItems(QStringLiteral("2"), {"pending"}, {.createdAt = 5000});
        // Switching off applies to the models present at the time. A model made afterwards for a
        // new order starts enabled, so its card is not left empty.
        awaitFuture(model.update());
        SqlOrderItemsModel *newcomer = itemModelAt(model, 1);
        QVERIFY(newcomer->isEnabled());
        QTRY_COMPARE(newcomer->rowCount(), 1);

        // Set up just before switching on, so that it counts the reload made for the missed
        // changes and nothing earlier.
        QSignalSpy changed(items, &QAbstractItemModel::dataChanged);
        model.enableItemModels();
        BoardFixture::settle();
        QCOMPARE(statusOf(), QStringLiteral("ready"));
        QCOMPARE(changed.size(), 1);
        // Nothing has been missed since the first call, so switching on again must not read the
        // lines a second time.
        model.enableItemModels();
        BoardFixture::settle();
        QCOMPARE(changed.size(), 1);
        Q_UNUSED(order);
    }

    // Cards hold an order's item model: it stays while any of them stands and
    // goes with the last one; the order asked for it again gets a fresh model
    // that reads its lines anew. A model whose order left the board while
    // held goes with the next reload, not with its card.
    void itemModelGoesWithItsLastCard_data()
    {
        // The last row combines a held model with an order that leaves the board, where the reload
        // and not the card decides when the model goes.
        QTest::addColumn<int>("cards");
        QTest::addColumn<bool>("orderLeaves");
        QTest::newRow("one card") << 1 << false;
        QTest::newRow("cards on two pages") << 2 << false;
        QTest::newRow("order left while held") << 1 << true;
    }

    void itemModelGoesWithItsLastCard()
    {
        QFETCH(int, cards);
        QFETCH(bool, orderLeaves);
        const QString order = board->orderWithItems(QStringLiteral("1"), {"ready"});
        board->orderWithItems(QStringLiteral("2"), {"pending", "ready"});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        QPointer<SqlOrderItemsModel> items = itemModelAt(model, 0);
        QPointer<SqlOrderItemsModel> other = itemModelAt(model, 1);
        QVERIFY(items != other);
        // Plain objects take the place of the cards: the model follows the destruction of a
        // holder, so deleting one here acts like a card being closed.
        std::vector<std::unique_ptr<QObject>> holders;
        for (int n = 0; n < cards; ++n) {
            holders.push_back(std::make_unique<QObject>());
            model.holdItemModel(items, holders.back().get());
        }
        // Passes an object that is not an item model. Its holder is destroyed below and the orders
        // model goes on being used, so the call must not count it as something to delete with the
        // holder.
        model.holdItemModel(&model, holders.back().get());
        QTRY_COMPARE(items->rowCount(), 1);
        if (orderLeaves) {
            board->seed.exec(QStringLiteral("UPDATE `order` SET status = 'given' WHERE uuid = ?"), {order});
            awaitFuture(model.update());
            QCOMPARE(numbers(model), QStringList({"2"}));
        }

        // Runs for the two-card case alone. While one holder remains, the model has to live on and
        // be the one handed out for the order.
        while (holders.size() > 1) {
            holders.pop_back();
            BoardFixture::settle();
            QVERIFY(items);
            QCOMPARE(itemModelAt(model, 0), items.data());
        }
        // The last holder goes. Settling follows because the deletion may be left to the event
        // loop.
        holders.clear();
        BoardFixture::settle();
        // With the order still listed, the item model is deleted with its last card. With the
        // order gone from the board, it has to survive until the next reload.
        QCOMPARE(bool(items), orderLeaves);
        // Order 2's item model was never held by a card, so no last card has gone for it and it
        // stays.
        QVERIFY(other);
        if (orderLeaves) {
            // The reload frees the model whose order had left. The checks for a fresh model are
            // skipped then, as the order has no row to ask.
            awaitFuture(model.update());
            BoardFixture::settle();
            QVERIFY(!items);
            return;
        }

        // Written while the order has no item model and announced to nobody, so "preparing" can
        // appear only if the new model reads the lines itself.
        board->seed.exec(QStringLiteral("UPDATE receipt_item SET status = 'preparing' WHERE receipt_uuid IN "
                                        "(SELECT uuid FROM receipt WHERE order_uuid = ?)"),
                         {order});
        SqlOrderItemsModel *fresh = itemModelAt(model, 0);
        QVERIFY(fresh);
        QTRY_COMPARE(fresh->rowCount(), 1);
        QCOMPARE(fresh->data(fresh->index(0, 0), SqlOrderItemsModel::StatusRole).toString(), QStringLiteral("preparing"));
        // The replacement is kept like the first one: asking again does not make a third model.
        QCOMPARE(itemModelAt(model, 0), fresh);
    }

    void dataOutsideTheRowsOrRolesIsEmpty()
    {
        board->orderWithItems(QStringLiteral("1"), {"pending"});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        // Row 5 does not exist, so index() gives an invalid index; the two checks after it use a
        // valid row with a role below and one above the model's own range.
        QVERIFY(!model.data(model.index(5, 0), Role::UuidRole).isValid());
        QVERIFY(!value(model, 0, Qt::DisplayRole).isValid());
        QVERIFY(!value(model, 0, Role::ItemModelRole + 1).isValid());
        const QHash<int, QByteArray> roles = model.roleNames();
        // Thirteen roles from 257 to 269, starting one above Qt::UserRole (256). Delegates refer
        // to the names and C++ code to the numbers, so adding or moving a role shifts the later
        // ones and shows up here.
        QCOMPARE(roles.size(), 13);
        QCOMPARE(roles.value(257), QByteArray("uuidRole"));
        QCOMPARE(roles.value(268), QByteArray("canFinishRole"));
        QCOMPARE(roles.value(269), QByteArray("itemModelRole"));
    }

    void failedLoadIsLoggedAndKeepsTheRows()
    {
        board->orderWithItems(QStringLiteral("1"), {"pending"});
        SqlOrdersViewModel model(&board->env);
        awaitFuture(model.update());
        // Takes away a table that the statement reads, which makes the next load fail in the
        // database and not in the model's own checks.
        board->seed.exec(QStringLiteral("DROP TABLE hall"), {});

        LogCapture log;
        // The future has to finish on an error too; a caller waiting for the load would otherwise
        // hang.
        awaitFuture(model.update());
        const QList<LogCapture::Record> records = log.matching(QStringLiteral("[VMODEL][ORDER] op=load status=error msg="));
        // One failed load gives one record, at warning level and under the model's own file name.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().level, int(LogWarning));
        QCOMPARE(records.first().file, QStringLiteral("sqlordersviewmodel.cpp"));
        QVERIFY(records.first().message.contains(QStringLiteral(" desc=\"")));
        QCOMPARE(numbers(model), QStringList({"1"}));
    }

private:
    // A board with two shifts, deleted, unpaid and empty orders, receipts of
    // every type, items of every state and departments, orders created in the
    // same second, with and without a table or waiter; the uuids of its orders.
    QStringList seedRichBoard()
    {
        // Every property below follows from n, k and i by remainders with different divisors, so
        // the combinations vary while each run seeds the same states. Changing a divisor changes
        // how many orders are listed, which the tests require to be above 5 and below 40.
        BoardSeed &seed = board->seed;
        const Shift other = seed.generalShift(QStringLiteral("shift-2"));
        seed.user(1, QStringLiteral("Анна"), QStringLiteral("Смирнова"));
        seed.department(3, QStringLiteral("Кухня"), QString());
        seed.department(5, QStringLiteral("Бар"), QString());
        for (int id = 1; id <= 4; ++id)
            seed.menu({.id = id, .name = QStringLiteral("m%1").arg(id), .departmentId = id % 2 ? 3 : 5});
        const QString table = seed.table(seed.hall(QStringLiteral("Зал")), QStringLiteral("5"));
        // A table whose hall does not exist: the order shows a table name with an empty hall name.
        const QString lone = seed.table(QStringLiteral("no-hall"), QStringLiteral("9"));
        const QStringList statuses{"pending", "preparing", "ready"};
        // "full" is there twice, so that two of every five receipts in the cycle are of the type
        // the board counts.
        const QStringList types{"full", "full", "advance", "return", "pre_payment"};
        QStringList orders;
        // Order 4, for example, is paid and has four items on each of two receipts. The first
        // receipt is a pre-payment and is left out. Of the second one's items, i = 0 is not in
        // work and i = 1 is returned, which leaves one preparing and one ready: a row with count
        // 2.
        for (int n = 0; n < 40; ++n) {
            const QString order = seed.order({.shiftUuid = n % 9 == 3 ? other.uuidValue() : board->shift.uuidValue(),
                                              .number = QString::number(n),
                                              .createdAt = 1000 + n / 3,
                                              .status = n % 4 == 1 ? QStringLiteral("packaged") : QStringLiteral("created"),
                                              .isPaid = n % 5 != 2,
                                              .tableUuid = n % 3 == 0 ? QString() : (n % 3 == 1 ? table : lone),
                                              .createdBy = n % 2,
                                              .deleted = n % 13 == 6});
            orders << order;
            for (int k = 0; k < 1 + n % 3; ++k) {
                const QString receipt = seed.receipt(order, types.at((n + k) % types.size()), (n + k) % 11 == 7);
                // Orders whose number is a multiple of 5 get receipts without items, which makes
                // them the empty orders of the board.
                for (int i = 0; i < n % 5; ++i)
                    seed.item(receipt, {.menuId = 1 + (n + i) % 4,
                                        .status = statuses.at((n + i + k) % 3),
                                        .inWork = (n + i) % 7 != 4,
                                        .returned = (n + i) % 8 == 5,
                                        .deleted = (n + i) % 10 == 9});
            }
        }
        return orders;
    }

    // Every filter the terminal can set.
    static QList<TermianlConfig> everyFilter()
    {
        // Covers the unpaid setting and the departments apart and together, with one department
        // and with two, since the number of departments changes the statement's text.
        return {TermianlConfig(QJsonObject{}), TermianlConfig(QJsonObject{{"is_show_non_paid_orders", true}}),
                TermianlConfig(QJsonObject{{"departmentsId", QJsonArray{3}}}),
                TermianlConfig(QJsonObject{{"is_show_non_paid_orders", true}, {"departmentsId", QJsonArray{3, 5}}})};
    }

    // What the model shows, row by row: every role but the item model.
    static QStringList shown(const SqlOrdersViewModel &model)
    {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList values;
            // Relies on the roles being consecutive numbers with ItemModelRole last. That role is
            // left out because two models hold different item model objects, so they would differ
            // there even when they show the same orders.
            for (int role = Role::UuidRole; role < Role::ItemModelRole; ++role)
                values << value(model, row, role).toString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Set by init() and empty again after cleanup(), so it may be used within a running test and
    // its helpers, not between tests.
    std::unique_ptr<BoardFixture> board;
};

KV_TEST_GUILESS_MAIN(TestSqlOrdersViewModel)
#include "tst_sqlordersviewmodel.moc"
