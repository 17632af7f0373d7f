// The order pages of the real window over a real board: the page arithmetic
// (cards to a page, page counter, scroll flags) as the strip's width and the
// number of orders change, the selection by number and by touch, the card's
// own button, and what each of the three pages lists.

#include "testcaseregistry.h"
#include "windowfixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

// The card the strip shows for the order `uuid`; null when it has none.
QQuickItem *cardOf(QObject *view, const QString &uuid)
{
    for (int row = 0; row < view->property("count").toInt(); ++row) {
        auto *card = qobject_cast<QQuickItem *>(cardAt(view, row));
        if (card && card->property("uuid").toString() == uuid)
            return card;
    }
    return nullptr;
}

qreal itemsOffset(QObject *card)
{
    return card->findChild<QObject *>(QStringLiteral("orderItemsView"))->property("contentY").toReal();
}

QVariantList paging(QObject *page)
{
    QVariantList values;
    for (const char *name : {"viewMaxVisibleCount", "currentPage", "allPages", "isCanScrollPrev", "isCanScrollNext"})
        values << page->property(name);
    return values;
}

// The texts of the labels named `name` on the item lines of `card`, line by line.
QStringList lineTexts(QObject *card, const QString &name)
{
    QObject *items = card->findChild<QObject *>(QStringLiteral("orderItemsView"));
    QStringList texts;
    for (int row = 0; row < items->property("count").toInt(); ++row) {
        QObject *line = cardAt(items, row);
        QObject *label = line ? line->findChild<QObject *>(name) : nullptr;
        texts << (label ? label->property("text").toString() : QStringLiteral("<no line>"));
    }
    return texts;
}

} // namespace

class TestOrderPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }
    void init() { fixture = std::make_unique<WindowFixture>(); }
    void cleanup() { fixture.reset(); }

    void pagingFollowsWidthAndOrders_data()
    {
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("width");
        QTest::addColumn<QVariantList>("expected");
        // Cards are 412 wide; the strip is the window less 16.
        QTest::newRow("seven orders, three to a page") << 7 << 1280 << QVariantList{3, 1, 3, false, true};
        QTest::newRow("six orders, three to a page") << 6 << 1280 << QVariantList{3, 1, 2, false, true};
        QTest::newRow("one page") << 2 << 1280 << QVariantList{3, 1, 1, false, false};
        QTest::newRow("two to a page") << 5 << 900 << QVariantList{2, 1, 3, false, true};
        QTest::newRow("narrower than a card") << 4 << 400 << QVariantList{0, 0, 0, false, false};
    }

    void pagingFollowsWidthAndOrders()
    {
        QFETCH(int, orders);
        QFETCH(int, width);
        QFETCH(QVariantList, expected);
        for (int number = 1; number <= orders; ++number)
            fixture->order(number, {QStringLiteral("ready")});
        QVERIFY(fixture->load(orders, QSize(width, 776)));
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        QTRY_COMPARE(paging(page), expected);
        QObject *header = fixture->object("main.header");
        QCOMPARE(header->property("currentPage"), expected.at(1));
        QCOMPARE(header->property("allPages"), expected.at(2));

        // Without whole cards in view plus pages nowhere; the card cut by the
        // strip's edge shows 1, and 1 selects it.
        if (expected.at(0).toInt() == 0) {
            fixture->key(Qt::Key_Plus);
            QCOMPARE(paging(page), expected);
            fixture->key(Qt::Key_1);
            QCOMPARE(page->property("selectedIndex").toInt(), 0);
            fixture->key(Qt::Key_2);
            QCOMPARE(page->property("selectedIndex").toInt(), 0);
        }
    }

    void newOrderAddsAPageAndAnEmptyBoardHasNone()
    {
        QVERIFY(fixture->load(0));
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        QCOMPARE(paging(page), (QVariantList{3, 0, 0, false, false}));

        for (int number = 1; number <= 4; ++number)
            fixture->order(number, {QStringLiteral("pending")});
        Q_EMIT fixture->shell.env().tablesChanged({QStringLiteral("order")});
        QTRY_COMPARE(paging(page), (QVariantList{3, 1, 2, false, true}));
    }

    void closedShiftHidesTheStrip()
    {
        fixture->order(1, {QStringLiteral("ready")});
        QVERIFY(fixture->load(1));
        QVERIFY(fixture->showOrders());
        QObject *view = fixture->object("main.orders_page")->findChild<QObject *>(QStringLiteral("ordersView"));
        QVERIFY(view->property("visible").toBool());
        fixture->shell.core->qmlEnv()->setIsGeneralShiftOpened(false);
        QVERIFY(!view->property("visible").toBool());
    }

    void touchSelectsAndTheCardButtonMovesTheOrderOn()
    {
        const QString first = fixture->order(1, {QStringLiteral("ready")});
        const QString second = fixture->order(2, {QStringLiteral("ready"), QStringLiteral("pending")});
        QVERIFY(fixture->load(2));
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        QObject *view = page->findChild<QObject *>(QStringLiteral("ordersView"));
        QTRY_VERIFY(cardAt(view, 1));

        fixture->touch(qobject_cast<QQuickItem *>(cardAt(view, 1)));
        QCOMPARE(page->property("selectedIndex").toInt(), 1);
        QCOMPARE(page->property("selectedItem").value<QObject *>(), cardAt(view, 1));
        QVERIFY(cardAt(view, 1)->property("isSelected").toBool());
        QVERIFY(!cardAt(view, 1)->property("isCanFinishOrder").toBool());
        QCOMPARE(cardAt(view, 1)->property("delegateNumber").toInt(), 2);

        // Enter does not wait for every item to be ready.
        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(storedStatus(second), QStringLiteral("packaged"));

        // An unselected card takes the first touch for its selection; its
        // button then moves its own order on.
        QQuickItem *firstCard = qobject_cast<QQuickItem *>(cardAt(view, 0));
        fixture->touch(firstCard->findChild<QQuickItem *>(QStringLiteral("packageButton")));
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
        QCOMPARE(storedStatus(first), QStringLiteral("created"));
        fixture->touch(firstCard->findChild<QQuickItem *>(QStringLiteral("packageButton")));
        QTRY_COMPARE(storedStatus(first), QStringLiteral("packaged"));
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
    }

    void eachPageListsItsOrdersAndKeepsItsSelection()
    {
        fixture->order(1, {QStringLiteral("ready"), QStringLiteral("ready")});
        fixture->order(2, {QStringLiteral("preparing"), QStringLiteral("pending")});
        fixture->order(3, {QStringLiteral("pending")});
        fixture->order(4, {QStringLiteral("ready"), QStringLiteral("pending")});
        QVERIFY(fixture->load(4));
        QVERIFY(fixture->showOrders());
        fixture->key(Qt::Key_3);
        QCOMPARE(fixture->object("main.orders_page")->property("selectedIndex").toInt(), 2);

        const QList<std::pair<const char *, QStringList>> pages = {
            {"main.ready_orders_page", {"1"}}, {"main.preparing_orders_page", {"2", "4"}}, {"main.orders_page", {"1", "2", "3", "4"}}};
        for (const auto &[name, numbers] : pages) {
            fixture->key(Qt::Key_Slash);
            QVERIFY2(fixture->settledOn(name), name);
            QObject *view = fixture->object(name)->findChild<QObject *>(QStringLiteral("ordersView"));
            QTRY_COMPARE(view->property("count").toInt(), numbers.size());
            for (int row = 0; row < numbers.size(); ++row) {
                QTRY_VERIFY(cardAt(view, row));
                QCOMPARE(cardAt(view, row)->property("orderNumber").toString(), numbers.at(row));
            }
        }
        QCOMPARE(fixture->object("main.orders_page")->property("selectedIndex").toInt(), 2);
    }

    // The selection is an order, not a place in the strip: when an order
    // before it leaves the board, Enter still moves the order chosen, and an
    // order that leaves the board takes the selection with it.
    void selectionFollowsItsOrder()
    {
        const QStringList orders = showReadyOrders(3);
        QVERIFY(!orders.isEmpty());
        const QString &first = orders.at(0), &second = orders.at(1), &third = orders.at(2);
        QObject *page = fixture->object("main.orders_page");
        QObject *view = page->findChild<QObject *>(QStringLiteral("ordersView"));
        fixture->key(Qt::Key_2);
        QCOMPARE(page->property("selectedIndex").toInt(), 1);

        // Another terminal packs and gives the first order: it leaves the board.
        for (const char *status : {"created", "packaged"}) {
            fixture->shell.core->runAction(QStringLiteral("change_order_status_action"),
                                           {{QStringLiteral("uuid"), first}, {QStringLiteral("statusName"), status}});
            QTRY_VERIFY(storedStatus(first) != QLatin1String(status));
            QVERIFY(fixture->shell.moveSettled(first));
        }
        QTRY_COMPARE(view->property("count").toInt(), 2);
        QTRY_COMPARE(page->property("selectedIndex").toInt(), 0);
        QTRY_VERIFY(cardAt(view, 0)->property("isSelected").toBool());

        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(storedStatus(second), QStringLiteral("packaged"));
        QCOMPARE(storedStatus(third), QStringLiteral("created"));

        // The chosen order is given out once its card offers that: until the
        // board has reloaded, the card still shows the status it had, and
        // Enter on it moves nothing (a stale card never moves an order twice).
        QTRY_VERIFY(cardOf(view, second)
                    && cardOf(view, second)->property("statusName").toString() == QLatin1String("packaged"));
        QVERIFY(fixture->shell.moveSettled(second));
        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(view->property("count").toInt(), 1);
        QTRY_COMPARE(page->property("selectedIndex").toInt(), -1);
        QVERIFY(!page->property("selectedItem").value<QObject *>());
        fixture->key(Qt::Key_Enter);
        QCoreApplication::processEvents();
        QCOMPARE(storedStatus(third), QStringLiteral("created"));
    }

    // The card shows its order's new status, with the give button in place of
    // the pack button, whether Enter moved the order on here or another
    // terminal did (its change arrives as a changed table); the cards beside
    // it keep theirs.
    void cardShowsItsOrdersNewStatus_data()
    {
        QTest::addColumn<bool>("here");
        QTest::newRow("Enter on this terminal") << true;
        QTest::newRow("another terminal") << false;
    }

    void cardShowsItsOrdersNewStatus()
    {
        QFETCH(bool, here);
        const QStringList orders = showReadyOrders(3);
        QVERIFY(!orders.isEmpty());
        QObject *view = fixture->object("main.orders_page")->findChild<QObject *>(QStringLiteral("ordersView"));
        QTRY_VERIFY(cardOf(view, orders.at(1)));
        QQuickItem *card = cardOf(view, orders.at(1));
        if (here) {
            fixture->key(Qt::Key_2);
            QVERIFY(card->property("isSelected").toBool());
            fixture->key(Qt::Key_Enter);
        } else {
            fixture->seed.exec(QStringLiteral("UPDATE `order` SET status = 'packaged' WHERE uuid = ?"), {orders.at(1)});
            Q_EMIT fixture->shell.env().tablesChanged({QStringLiteral("order")});
        }
        QTRY_COMPARE(card->property("statusName").toString(), QStringLiteral("packaged"));
        QCOMPARE(storedStatus(orders.at(1)), QStringLiteral("packaged"));
        QTRY_VERIFY(card->findChild<QQuickItem *>(QStringLiteral("giveButton"))->isVisible());
        QVERIFY(!card->findChild<QQuickItem *>(QStringLiteral("packageButton"))->isVisible());
        for (int other : {0, 2})
            QCOMPARE(cardOf(view, orders.at(other))->property("statusName").toString(), QStringLiteral("created"));
        QCOMPARE(view->property("count").toInt(), 3);
    }

    // A touch on a card's button moves its order on and leaves the keys with
    // the window: digits, Enter and 0 go on working at once, without the
    // support dialog to give the focus back.
    void touchedCardButtonLeavesTheKeysWorking()
    {
        const QStringList orders = showReadyOrders(2);
        QVERIFY(!orders.isEmpty());
        const QString &first = orders.at(0), &second = orders.at(1);
        QObject *page = fixture->object("main.orders_page");
        QObject *view = page->findChild<QObject *>(QStringLiteral("ordersView"));
        QTRY_VERIFY(cardOf(view, first) && cardOf(view, second));

        // The first touch selects the card, the second reaches its button.
        fixture->touch(cardOf(view, first));
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
        fixture->touch(cardOf(view, first)->findChild<QQuickItem *>(QStringLiteral("packageButton")));
        QTRY_COMPARE(storedStatus(first), QStringLiteral("packaged"));

        fixture->key(Qt::Key_2);
        QCOMPARE(page->property("selectedIndex").toInt(), 1);
        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(storedStatus(second), QStringLiteral("packaged"));

        fixture->touch(cardOf(view, first));
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
        auto *give = cardOf(view, first)->findChild<QQuickItem *>(QStringLiteral("giveButton"));
        QTRY_VERIFY(give->isVisible());
        QVERIFY(fixture->shell.moveSettled(first));
        fixture->touch(give);
        QTRY_COMPARE(storedStatus(first), QStringLiteral("given"));

        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOn("main.block_page"));
    }

    // One press, one move: presses on a card while its move is under way, or
    // within the hold after the card shows its new status, are the same
    // press (a bounced key, a double press, a second touch), whatever status
    // the card shows by then; a press once the hold is over moves the order
    // on. The hold is the application's own timer: the test waits for it.
    void onePressOneMove_data()
    {
        QTest::addColumn<bool>("byTouch");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("gapMs");
        for (const bool byTouch : {false, true}) {
            const char *how = byTouch ? "touches" : "Enters";
            for (const int gap : {20, 40, 80, 200, 400})
                QTest::addRow("two %s %d ms apart", how, gap) << byTouch << 2 << gap;
            QTest::addRow("twenty %s in 200 ms", how) << byTouch << 20 << 10;
            // The second press as soon as the card shows the new status: it
            // carries that status, and only the hold keeps it from moving
            // the order again.
            QTest::addRow("two %s, the second on the new status", how) << byTouch << 2 << -1;
        }
    }

    void onePressOneMove()
    {
        QFETCH(bool, byTouch);
        QFETCH(int, presses);
        QFETCH(int, gapMs);
        const QStringList orders = showReadyOrders(1);
        QVERIFY(!orders.isEmpty());
        const QString order = orders.first();
        QObject *view = fixture->object("main.orders_page")->findChild<QObject *>(QStringLiteral("ordersView"));
        QTRY_VERIFY(cardOf(view, order));
        // The card chosen first: by its digit, or by a touch.
        if (byTouch)
            fixture->touch(cardOf(view, order));
        else
            fixture->key(Qt::Key_1);
        QTRY_VERIFY(cardOf(view, order)->property("isSelected").toBool());
        const auto press = [&] {
            if (!byTouch) {
                fixture->key(Qt::Key_Enter);
                return;
            }
            // An order given out has left the strip: the checks below tell.
            QQuickItem *card = cardOf(view, order);
            if (!card)
                return;
            auto *button = card->findChild<QQuickItem *>(QStringLiteral("packageButton"));
            if (!button->isVisible())
                button = card->findChild<QQuickItem *>(QStringLiteral("giveButton"));
            fixture->touch(button);
        };
        const auto journalled = [&] {
            return scalar(QStringLiteral("SELECT count(*) FROM sync WHERE entity_uuid = ?"), {order}).toInt();
        };

        press();
        for (int next = 1; next < presses; ++next) {
            if (gapMs >= 0) {
                QTest::qWait(gapMs);
            } else {
                QTRY_VERIFY(cardOf(view, order)
                            && cardOf(view, order)->property("statusName").toString() == QLatin1String("packaged"));
            }
            // While the hold has the order, a press is the same one. A machine
            // stalled past the hold (a second after the new status showed)
            // would make it a new press: this row then proves nothing.
            if (!fixture->shell.core->orderMoveHold()->isHeld(order))
                QSKIP("the machine stalled past the hold: the next press would be a new one");
            press();
        }
        QVERIFY(fixture->shell.moveSettled(order));
        QCOMPARE(storedStatus(order), QStringLiteral("packaged"));
        QCOMPARE(journalled(), 1);
        QCOMPARE(cardOf(view, order)->property("statusName").toString(), QStringLiteral("packaged"));

        // A press after the hold is a press of its own: the order goes out.
        press();
        QTRY_COMPARE(storedStatus(order), QStringLiteral("given"));
        QVERIFY(fixture->shell.moveSettled(order));
        QCOMPARE(journalled(), 2);
    }

    // The hold lasts about a second from the moment the card shows the new
    // status: never less (a doubled press is one press), and a deliberate
    // second press after it is taken. Its second counts from where the hold
    // says it settles, never before the board shows the new status: a clock
    // started by this test's own look at the board would start after the
    // view's work on the same change, late by however long a loaded machine
    // takes for it.
    void theHoldLastsASecondAfterTheNewStatusShows()
    {
        const QStringList orders = showReadyOrders(1);
        QVERIFY(!orders.isEmpty());
        const QString order = orders.first();
        OrderMoveHold *hold = fixture->shell.core->orderMoveHold();
        SqlOrdersViewModel *board = fixture->shell.core->ordersPage()->allOrderViewModel();
        QObject watching;
        QElapsedTimer sinceShown;
        const auto statusShown = [&] {
            for (int row = 0; row < board->rowCount(); ++row) {
                const QModelIndex index = board->index(row, 0);
                if (board->data(index, SqlOrdersViewModel::UuidRole).toString() == order)
                    return board->data(index, SqlOrdersViewModel::StatusNameRole).toString();
            }
            return QString();
        };
        const auto shownNow = [&] {
            if (!sinceShown.isValid() && statusShown() == QLatin1String("packaged"))
                sinceShown.start();
        };
        connect(board, &QAbstractItemModel::dataChanged, &watching, shownNow);
        connect(board, &QAbstractItemModel::modelReset, &watching, shownNow);
        connect(board, &QAbstractItemModel::layoutChanged, &watching, shownNow);
        connect(board, &QAbstractItemModel::rowsInserted, &watching, shownNow);
        QElapsedTimer sinceSettling;
        QStringList shownAtSettling;
        connect(hold, &OrderMoveHold::settling, &watching, [&](const QString &uuid) {
            if (uuid != order)
                return;
            shownAtSettling << statusShown();
            sinceSettling.start();
        });
        qint64 heldAfterSettling = -1;
        connect(hold, &OrderMoveHold::released, &watching, [&](const QString &uuid) {
            if (uuid == order && sinceSettling.isValid())
                heldAfterSettling = sinceSettling.elapsed();
        });

        fixture->key(Qt::Key_1);
        fixture->key(Qt::Key_Enter);
        QTRY_VERIFY_WITH_TIMEOUT(!hold->isHeld(order), 20000);
        QVERIFY2(sinceShown.isValid(), "the board never showed the new status");
        QVERIFY(!shownAtSettling.isEmpty());
        // The hold settles only once the board shows the new status...
        QCOMPARE(shownAtSettling.last(), QStringLiteral("packaged"));
        // ... and is released a second after that at the earliest. Timers
        // count whole milliseconds: a hold of 1000 ms may measure 999.
        QVERIFY2(heldAfterSettling >= OrderMoveHold::settleMs - 2, qPrintable(QString::number(heldAfterSettling)));
        QCOMPARE(storedStatus(order), QStringLiteral("packaged"));
    }

    // An order that arrives before the selected card moves it one row on:
    // plus and minus still scroll the chosen order's items, and its number
    // still deselects it.
    void keysFollowTheSelectedOrderWhenRowsComeBeforeIt()
    {
        QList<int> menus;
        for (int menu = 1; menu <= 20; ++menu)
            menus << menu;
        const QStringList statuses(menus.size(), QStringLiteral("ready"));
        fixture->order(1, statuses, {}, menus);
        const QString chosen = fixture->order(2, statuses, {}, menus);
        const QString after = fixture->order(3, statuses, {}, menus);
        QVERIFY(fixture->load(3));
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        QObject *view = page->findChild<QObject *>(QStringLiteral("ordersView"));
        fixture->key(Qt::Key_2);
        QCOMPARE(page->property("selectedIndex").toInt(), 1);

        // Another terminal's order, older than all three, takes the first row.
        fixture->order(4, {QStringLiteral("ready")}, {.createdAt = 500});
        Q_EMIT fixture->shell.env().tablesChanged({QStringLiteral("order")});
        QTRY_COMPARE(page->property("selectedIndex").toInt(), 2);
        QQuickItem *card = cardOf(view, chosen);
        QQuickItem *next = cardOf(view, after);
        QVERIFY(card && next);
        QVERIFY(card->property("isSelected").toBool());
        auto *items = card->findChild<QQuickItem *>(QStringLiteral("orderItemsView"));
        QTRY_VERIFY(items->property("contentHeight").toReal() > items->height());
        const qreal top = itemsOffset(card);
        const qreal nextTop = itemsOffset(next);

        fixture->key(Qt::Key_Plus);
        QTRY_VERIFY(itemsOffset(card) > top);
        QTRY_VERIFY(!card->property("isScrolling").toBool());
        QCOMPARE(itemsOffset(next), nextTop);
        fixture->key(Qt::Key_Minus);
        QTRY_COMPARE(itemsOffset(card), top);
        QCOMPARE(itemsOffset(next), nextTop);

        fixture->key(Qt::Key(Qt::Key_0 + card->property("delegateNumber").toInt()));
        QCOMPARE(page->property("selectedIndex").toInt(), -1);
        QVERIFY(!card->property("isSelected").toBool());
    }

    // A card paged out of view lets go of its order's item lines; paged back,
    // it shows them again with their elapsed time, and takes touch and Enter.
    void cardPagedAwayLetsGoOfItsLines()
    {
        const QStringList names{QStringLiteral("Борщ"), QStringLiteral("Плов"), QStringLiteral("Чай")};
        for (int id = 1; id <= names.size(); ++id)
            fixture->seed.menu({.id = id, .name = names.at(id - 1)});
        const qint64 createdAt = QDateTime::currentSecsSinceEpoch() - 65;
        QStringList orders;
        for (int number = 1; number <= 12; ++number)
            orders << fixture->order(number, QStringList(3, QStringLiteral("pending")),
                                     {.createdAt = createdAt - 13 + number}, {1, 2, 3});
        QVERIFY(fixture->load(12, QSize(1280, 776)));
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        QObject *view = page->findChild<QObject *>(QStringLiteral("ordersView"));
        QTRY_VERIFY(cardOf(view, orders.first()));
        QTRY_COMPARE(lineTexts(cardOf(view, orders.first()), QStringLiteral("itemNameLabel")), names);
        QPointer<QObject> lines = cardOf(view, orders.first())->property("receiptItemModel").value<QObject *>();
        QVERIFY(lines);

        for (int pageNumber = 2; pageNumber <= 4; ++pageNumber) {
            fixture->key(Qt::Key_Plus);
            QTRY_COMPARE(page->property("currentPage").toInt(), pageNumber);
        }
        QTRY_VERIFY(!cardOf(view, orders.first()));
        QTRY_VERIFY(!lines);
        QTRY_COMPARE(lineTexts(cardOf(view, orders.last()), QStringLiteral("itemNameLabel")), names);

        for (int pageNumber = 3; pageNumber >= 1; --pageNumber) {
            fixture->key(Qt::Key_Minus);
            QTRY_COMPARE(page->property("currentPage").toInt(), pageNumber);
        }
        QTRY_VERIFY(cardOf(view, orders.first()));
        QQuickItem *card = cardOf(view, orders.first());
        QTRY_COMPARE(lineTexts(card, QStringLiteral("itemNameLabel")), names);
        const QRegularExpression minuteOld(QStringLiteral("^01:[0-5][0-9]$"));
        for (const QString &time : lineTexts(card, QStringLiteral("itemTimeLabel")))
            QVERIFY2(minuteOld.match(time).hasMatch(), qPrintable(time));
        QVERIFY(minuteOld.match(card->property("inWorkTime").toString()).hasMatch());

        fixture->touch(card);
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(storedStatus(orders.first()), QStringLiteral("packaged"));
    }

    // The labels of a card's first line never run into each other or past
    // the card: the clock time is hours and minutes whatever the locale, and
    // every label has the room its text needs or elides. An order two hours
    // old on table "12" of a hall with a long name, under the C locale (whose
    // short time writes seconds) and the Russian one.
    void cardLabelsNeverCollide_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia);
    }

    void cardLabelsNeverCollide()
    {
        QFETCH(QLocale, locale);
        const QLocale saved;
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
        const QString hall = fixture->seed.hall(QStringLiteral("Летняя веранда у фонтана"));
        fixture->seed.user(5, QStringLiteral("Анна"), QStringLiteral("Смирнова"));
        const qint64 twoHoursAgo = QDateTime::currentSecsSinceEpoch() - 2 * 3600 - 37;
        fixture->order(1234, {QStringLiteral("ready")},
                       {.createdAt = twoHoursAgo, .tableUuid = fixture->seed.table(hall, QStringLiteral("12")),
                        .createdBy = 5});
        QVERIFY(fixture->load(1));
        QVERIFY(fixture->showOrders());
        QObject *view = fixture->object("main.orders_page")->findChild<QObject *>(QStringLiteral("ordersView"));
        QTRY_VERIFY(cardAt(view, 0));
        auto *card = qobject_cast<QQuickItem *>(cardAt(view, 0));
        const auto label = [&](const char *name) { return itemNamed(card, QLatin1String(name)); };
        QTRY_COMPARE(label("orderTableLabel")->property("text").toString(), QStringLiteral("12 стол"));
        QTRY_VERIFY(label("inWorkTimeLabel")->property("text").toString().startsWith(QLatin1String("02:00:")));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d$"))
                     .match(label("orderTimeLabel")->property("text").toString())
                     .hasMatch(),
                 qPrintable(label("orderTimeLabel")->property("text").toString()));
        for (const char *whole : {"orderNumberLabel", "orderTimeLabel", "orderTableLabel", "inWorkTimeLabel"})
            QVERIFY2(!label(whole)->property("truncated").toBool(), whole);
        QVERIFY(label("orderHallLabel")->isVisible());

        // Each part of the line, where it is drawn: a label's text may reach
        // past its box where it neither clips nor elides.
        QQuickItem *line = label("inWorkTimeBox")->parentItem();
        QList<std::pair<QString, QRectF>> parts;
        for (const char *name : {"delegateNumberLabel", "venueIcon", "orderNumberLabel", "orderTimeLabel",
                                 "orderTableLabel", "orderHallLabel", "stopwatchIcon", "inWorkTimeLabel"}) {
            QQuickItem *item = label(name);
            QVERIFY2(item && item->isVisible(), name);
            QRectF box(0, 0, item->width(), item->height());
            if (item->property("contentWidth").isValid()) {
                const qreal text = item->property("contentWidth").toReal();
                box.adjust(std::min(0.0, (item->width() - text) / 2), 0, std::max(0.0, (text - item->width()) / 2), 0);
            }
            parts.append({QLatin1String(name), item->mapRectToItem(line, box)});
        }
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QVERIFY2(parts.at(i).second.left() >= 0 && parts.at(i).second.right() <= line->width() + 0.01,
                     qPrintable(parts.at(i).first));
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                QVERIFY2(!parts.at(i).second.intersects(parts.at(j).second),
                         qPrintable(parts.at(i).first + QLatin1String(" / ") + parts.at(j).first));
        }
        // The table and hall stop short of the time box.
        const QRectF timeBox = label("inWorkTimeBox")->mapRectToItem(line, QRectF(0, 0, label("inWorkTimeBox")->width(), 1));
        QVERIFY(parts.at(5).second.right() <= timeBox.left());
    }

private:
    // Orders 1 to `count` of one ready item each, on the all-orders page;
    // their uuids, or none when the window did not get there.
    QStringList showReadyOrders(int count)
    {
        QStringList uuids;
        for (int number = 1; number <= count; ++number)
            uuids << fixture->order(number, {QStringLiteral("ready")});
        return fixture->load(count) && fixture->showOrders() ? uuids : QStringList();
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<WindowFixture> fixture;
};

KV_TEST_MAIN(TestOrderPages)
#include "tst_orderpages.moc"
