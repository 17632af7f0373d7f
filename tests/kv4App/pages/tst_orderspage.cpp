// The orders page object over a real point database: the three counts, the
// packaged and given switches, and the item lists switched with the screens.

#include "orderspage/models/boardfixture.h"
#include "pages/orderspage/orderspage.h"
#include "testcaseregistry.h"

#include <QSignalSpy>
#include <QTest>

// Follows the orders page from database rows to the counts, switches and item lists it offers.
// Each test gets a new board fixture and a page of its own on the fixture's environment. Rows are
// written straight to the database, so a test then emits tablesChanged and calls settle() before
// it reads results. The page is local to the test and is gone before cleanup() destroys the
// environment it points to.
class TestOrdersPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { board = std::make_unique<BoardFixture>(); }
    void cleanup() { board.reset(); }

    void countsOfTheBoardAndItsViews()
    {
        OrdersPage page(&board->env);
        QCOMPARE(page.allOrdersCount(), 0);
        QCOMPARE(page.preparingOrdersCount(), 0);
        QCOMPARE(page.readyOrdersCount(), 0);

        // Of these four orders the first is wholly ready. The second and fourth have some lines
        // started or ready and count as preparing; the third, all pending, appears only in the
        // full count.
        board->orderWithItems(QStringLiteral("1"), {"ready", "ready", "ready"});
        board->orderWithItems(QStringLiteral("1"), {"ready", "preparing", "pending"});
        board->orderWithItems(QStringLiteral("1"), {"pending", "pending", "pending"});
        board->orderWithItems(QStringLiteral("1"), {"ready", "pending", "pending"});
        // The spies start before tablesChanged, since that signal is what makes the page read the
        // new rows.
        QSignalSpy all(&page, &OrdersPage::allOrdersCountChanged);
        QSignalSpy preparing(&page, &OrdersPage::preparingOrdersCountChanged);
        QSignalSpy ready(&page, &OrdersPage::readyOrdersCountChanged);
        Q_EMIT board->env.tablesChanged({QStringLiteral("order")});
        BoardFixture::settle();

        QCOMPARE(page.allOrdersCount(), 4);
        QCOMPARE(page.preparingOrdersCount(), 2);
        QCOMPARE(page.readyOrdersCount(), 1);
        // Each count is announced once per order that enters it, so the signal totals equal the
        // counts: 4, 2 and 1.
        QCOMPARE(all.size(), 4);
        QCOMPARE(preparing.size(), 2);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(page.property("allOrderViewModel").value<QObject *>(), page.allOrderViewModel());
        QCOMPARE(page.property("readyOrderViewModel").value<QObject *>(), page.readyOrderViewModel());
    }

    void switchesFollowTheTerminal()
    {
        OrdersPage page(&board->env);
        QVERIFY(!page.isEnabledPackaged());
        QVERIFY(!page.isEnabledGiven());
        QSignalSpy packaged(&page, &OrdersPage::isEnabledPackagedChanged);
        QSignalSpy given(&page, &OrdersPage::isEnabledGivenChanged);
        board->terminal({{"is_packaged", true}});
        QVERIFY(page.isEnabledPackaged());
        QVERIFY(!page.isEnabledGiven());
        // The name changes but the packaged switch does not. Both signals are still sent for each
        // terminal change, even the one for the given switch, which stays false throughout.
        board->terminal({{"is_packaged", true}, {"name", "Упаковка"}});
        QCOMPARE(packaged.size(), 2);
        QCOMPARE(given.size(), 2);
    }

    void screensSwitchOnlyTheItemLists()
    {
        OrdersPage page(&board->env);
        page.enabled();
        // No item list exists yet, so this switch has none to reach; the list made later starts
        // enabled, as checked below.
        page.disabled();
        board->orderWithItems(QStringLiteral("1"), {"pending"});
        Q_EMIT board->env.tablesChanged({QStringLiteral("order")});
        BoardFixture::settle();
        auto *items = page.allOrderViewModel()
                          ->data(page.allOrderViewModel()->index(0, 0), SqlOrdersViewModel::ItemModelRole)
                          .value<SqlOrderItemsModel *>();
        QVERIFY(items && items->isEnabled());
        // Made when first asked for, it reads its lines then.
        QTRY_COMPARE(items->rowCount(), 1);

        page.disabled();
        // Only the lines inside the orders are switched off; the list of orders stays enabled and
        // goes on reloading.
        QVERIFY(!items->isEnabled());
        QVERIFY(page.allOrderViewModel()->isEnabled());
        board->seed.exec(QStringLiteral("UPDATE receipt_item SET status = 'ready'"), {});
        Q_EMIT board->env.tablesChanged({QStringLiteral("receipt_item")});
        BoardFixture::settle();
        // The order count already follows the new status, while the disabled item list still shows
        // the old one.
        QCOMPARE(page.readyOrdersCount(), 1);
        QCOMPARE(items->data(items->index(0, 0), SqlOrderItemsModel::StatusRole).toString(), QStringLiteral("pending"));

        // Enabling makes the list catch up on the change it missed, without another tablesChanged.
        page.enabled();
        BoardFixture::settle();
        QVERIFY(items->isEnabled());
        QCOMPARE(items->data(items->index(0, 0), SqlOrderItemsModel::StatusRole).toString(), QStringLiteral("ready"));
    }

private:
    std::unique_ptr<BoardFixture> board;
};

KV_TEST_GUILESS_MAIN(TestOrdersPage)
#include "tst_orderspage.moc"
