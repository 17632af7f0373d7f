// The ready and preparing views of the order board, over a source list whose
// item counts the test sets row by row.

#include "pages/orderspage/models/filterordermodel.h"
#include "pages/orderspage/models/sqlordersviewmodel.h"
#include "testcaseregistry.h"

#include <QStandardItemModel>
#include <QTest>

namespace {

using Role = SqlOrdersViewModel::Role;

// Once an item sits in a model, each setData that changes a value makes the model emit
// dataChanged, so the counts reach attached views one at a time. Going from 3/2/1 to 3/3/0, a view
// briefly sees 3/3/1.
void setCounts(QStandardItem *item, int total, int ready, int preparing)
{
    item->setData(total, Role::ItemCountRole);
    item->setData(ready, Role::ItemCountReadyRole);
    item->setData(preparing, Role::ItemCountPreparingRole);
}

} // namespace

// Each test builds its own QStandardItemModel and puts FilterOrderModel views over it. The views
// are declared after the source, so they are destroyed before it.
class TestFilterOrderModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void judgesEachRowByItsCounts_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("ready");
        QTest::addColumn<int>("preparing");
        QTest::addColumn<bool>("inReady");
        QTest::addColumn<bool>("inPreparing");
        // The rows fix the split: ready means the ready count equals the total, preparing means it
        // falls short but something is ready or preparing. An order still waiting as a whole,
        // 3/0/0, is in neither view, while an empty one counts as ready because 0 equals 0.
        QTest::newRow("all ready") << 3 << 3 << 0 << true << false;
        QTest::newRow("some ready, one preparing") << 3 << 2 << 1 << false << true;
        QTest::newRow("partly ready, none preparing") << 3 << 1 << 0 << false << true;
        QTest::newRow("one preparing") << 3 << 0 << 1 << false << true;
        QTest::newRow("all waiting") << 3 << 0 << 0 << false << false;
        QTest::newRow("no items") << 0 << 0 << 0 << true << false;
    }

    void judgesEachRowByItsCounts()
    {
        QFETCH(int, total);
        QFETCH(int, ready);
        QFETCH(int, preparing);
        QFETCH(bool, inReady);
        QFETCH(bool, inPreparing);

        QStandardItemModel source;
        auto *item = new QStandardItem;
        setCounts(item, total, ready, preparing);
        // appendRow takes ownership of the item, so the test never deletes it.
        source.appendRow(item);
        FilterOrderModel readyView(&source);
        readyView.filterByReadyItemsCount();
        FilterOrderModel preparingView(&source);
        preparingView.filterByPreparingItemsCount();
        QCOMPARE(readyView.rowCount(), inReady ? 1 : 0);
        QCOMPARE(preparingView.rowCount(), inPreparing ? 1 : 0);
    }

    void unreadableCountsPassOnlyTheReadyView()
    {
        QStandardItemModel source;
        // The bare item holds nothing under the count roles, and the expected outcome equals that
        // of the "no items" row.
        source.appendRow(new QStandardItem);
        FilterOrderModel view(&source);
        view.filterByReadyItemsCount();
        QCOMPARE(view.rowCount(), 1);
        view.filterByPreparingItemsCount();
        QCOMPARE(view.rowCount(), 0);
    }

    void freshViewShowsEveryRowAndModesNeverCombine()
    {
        QStandardItemModel source;
        // One row fits ready (3/3/0), one fits preparing (3/1/1) and one fits neither. If the
        // second mode were added to the first, no row could meet both and the view would be empty.
        for (const auto &[total, ready, preparing] : {std::tuple{3, 3, 0}, std::tuple{3, 1, 1}, std::tuple{3, 0, 0}}) {
            auto *item = new QStandardItem;
            setCounts(item, total, ready, preparing);
            source.appendRow(item);
        }
        FilterOrderModel view(&source);
        QCOMPARE(view.rowCount(), 3);
        view.filterByReadyItemsCount();
        QCOMPARE(view.rowCount(), 1);
        view.filterByPreparingItemsCount();
        QCOMPARE(view.rowCount(), 1);
        // Both modes give one row, so the ready count of 1 proves it is the 3/1/1 row and not the
        // 3/3/0 one.
        QCOMPARE(view.data(view.index(0, 0), Role::ItemCountReadyRole).toInt(), 1);
    }

    void rowMovesBetweenViewsWhenItsCountsChange()
    {
        QStandardItemModel source;
        auto *item = new QStandardItem;
        setCounts(item, 3, 2, 1);
        source.appendRow(item);
        FilterOrderModel readyView(&source);
        readyView.filterByReadyItemsCount();
        FilterOrderModel preparingView(&source);
        preparingView.filterByPreparingItemsCount();
        QCOMPARE(preparingView.rowCount(), 1);

        // No filter method is called again; the views must follow the source's change signals
        // alone.
        setCounts(item, 3, 3, 0);
        QCOMPARE(preparingView.rowCount(), 0);
        QCOMPARE(readyView.rowCount(), 1);
    }
};

KV_TEST_GUILESS_MAIN(TestFilterOrderModel)
#include "tst_filterordermodel.moc"
