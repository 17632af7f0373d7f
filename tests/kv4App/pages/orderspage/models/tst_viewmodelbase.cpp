// The reload protocol and the in-place row application shared by the order
// board's models, driven through a model whose loads the test completes by hand.

#include "pages/orderspage/models/abstractviewmodel.h"
#include "testcaseregistry.h"

#include <QAbstractItemModelTester>
#include <QFutureInterface>
#include <QSignalSpy>
#include <QTest>

namespace {

// Checks how a model answers reload requests, which of several overlapping results it keeps, and
// which row signals it sends when a new list replaces the old. ProbeModel takes the place of a
// real model: a reload adds a pending future and its ticket to two parallel lists, and finish()
// later offers that ticket back and applies rows if it is still accepted. A test can therefore
// disable the model, ask again or swap the order of completions while a load is open. The tests
// then compare the rows left in the model with the counts and positions in the recorded signals.
struct Row
{
    // Identifies a row across reloads: a row that comes back with the same uuid and another value
    // is expected as a change, not as a removal and an insertion.
    QString uuid;
    int value = 0;

    // Compares both fields, so {"b", 1} and {"b", 2} are unequal although they are the same row by
    // uuid.
    bool operator==(const Row &) const = default;
};

// Each reload is a pending future; `finish(n, rows)` completes the n-th one,
// which applies its rows on this thread like the real models do.
class ProbeModel : public AbstractViewModel<Row>
{
public:
    // Copies of a QFutureInterface share one state, so finishing the copy kept here also finishes
    // the future that update() handed out. The list size tells how many loads have really started.
    QList<QFutureInterface<void>> loads;
    // Entry n belongs to `loads` entry n. Both lists grow together in templateUpdate() and never
    // shrink, so an index stays valid for the model's lifetime.
    QList<quint64> tickets;
    std::function<void()> duringSetRows;

    // Answers one role, the first after Qt::UserRole, and gives an invalid QVariant for other
    // roles and for rows past the end.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size() || role != Qt::UserRole + 1)
            return {};
        return rows.at(index.row()).value;
    }

    void finish(qsizetype n, QList<Row> newRows)
    {
        // A refused ticket leaves the rows as they are, but the future below is finished either
        // way, so nobody waiting on a superseded load hangs.
        if (acceptLoad(tickets.at(n)))
            setRows(std::move(newRows));
        // Comes after setRows(), so whoever sees the future finished also finds the rows in place.
        loads[n].reportFinished();
    }

    QList<Row> current() const { return rows; }

    // Applies one row's fresh values (none: the row leaves), as a refresh of
    // that row alone does.
    void applyOne(const QString &uuid, std::optional<Row> row) { setRow(indexOf(uuid), std::move(row)); }

    // Applies a list at once, as a load that completes immediately would.
    void apply(QList<Row> newRows)
    {
        // The model must be enabled here: otherwise update() adds no load, and the index below
        // would point at an earlier load or, with none yet, at -1.
        update();
        finish(loads.size() - 1, std::move(newRows));
    }

private:
    // Runs when the base class decides to start a load, so a request that was ignored or postponed
    // leaves no entry in the lists.
    QFuture<void> templateUpdate() override
    {
        QFutureInterface<void> load;
        load.reportStarted();
        loads << load;
        // The ticket is taken when the load starts, not when it ends; that lets a later load
        // outrank an earlier one whichever finishes first.
        tickets << beginLoad();
        return load.future();
    }
};

// Gives all rows the same value, so applying the same uuids with another value changes each kept
// row.
QList<Row> rowsOf(const QStringList &uuids, int value = 0)
{
    QList<Row> rows;
    for (const QString &uuid : uuids)
        rows << Row{uuid, value};
    return rows;
}

QStringList uuidsOf(const QList<Row> &rows)
{
    QStringList uuids;
    for (const Row &row : rows)
        uuids << row.uuid;
    return uuids;
}

} // namespace

class TestViewModelBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchedOffModelRemembersOneReload()
    {
        ProbeModel model;
        model.enable();
        // This is load 0; the next two lines start and finish load 1, so two loads exist when the
        // model is switched off.
        model.apply(rowsOf({"a"}));
        model.update();
        model.finish(1, rowsOf({"a"}));
        model.disable();

        // The last reload's (finished) future comes back; nothing starts.
        for (int i = 0; i < 3; ++i)
            QVERIFY(model.update().isFinished());
        // Three requests while disabled start no load, yet the model remembers that one is due.
        QCOMPARE(model.loads.size(), 2);
        QVERIFY(model.isPending());

        // The three postponed requests collapse into a single load, which makes 3 and not 5, and
        // the reminder is cleared as it starts.
        model.enable();
        QCOMPARE(model.loads.size(), 3);
        QVERIFY(!model.isPending());
        // Enabling a model that is already enabled has nothing left to catch up on.
        model.enable();
        QCOMPARE(model.loads.size(), 3);
    }

    void enableWithNothingPendingStartsNothing()
    {
        ProbeModel model;
        // Enabling does not load by itself; it only makes up for a request that came while the
        // model was off.
        model.enable();
        QCOMPARE(model.loads.size(), 0);
        model.disable();
        model.enable();
        QCOMPARE(model.loads.size(), 0);
    }

    void reloadUnderWayStillAppliesAfterDisable()
    {
        ProbeModel model;
        model.enable();
        const VoidFuture load = model.update();
        // Disabling stops new loads but does not withdraw the ticket of the one already running.
        model.disable();
        model.finish(0, rowsOf({"a", "b"}));
        QCOMPARE(uuidsOf(model.current()), QStringList({"a", "b"}));
        QVERIFY(load.isFinished());
    }

    void updateDuringRowApplicationIsIgnored()
    {
        ProbeModel model;
        model.enable();
        model.update();
        int nested = 0;
        // The slot runs inside setRows(), while the list is half applied. A reload started from
        // there would work on rows still being changed.
        connect(&model, &QAbstractItemModel::rowsInserted, &model, [&] {
            model.update();
            ++nested;
        });
        model.finish(0, rowsOf({"a", "b"}));
        // The two rows arrive as two separate insertions, so the nested request is made twice.
        QCOMPARE(nested, 2);
        QCOMPARE(model.loads.size(), 1);
        // The request is dropped, not postponed as it is for a disabled model.
        QVERIFY(!model.isPending());
    }

    void olderResultArrivingLastIsDropped()
    {
        ProbeModel model;
        model.enable();
        model.update();
        model.update();
        // Load 1 was started last and finishes first; load 0 then offers an older ticket and is
        // refused, so "old" never replaces "new".
        model.finish(1, rowsOf({"new"}));
        model.finish(0, rowsOf({"old"}));
        QCOMPARE(uuidsOf(model.current()), QStringList({"new"}));
    }

    void rowsAreAppliedInPlace_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserts");
        // Holds the row number of each removal in the order the signals come, so the order of
        // removals is checked too.
        QTest::addColumn<QList<int>>("removedRows");
        QTest::addColumn<int>("moves");

        QTest::newRow("same rows") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << 0 << QList<int>{} << 0;
        // Two moves are enough: c to the front gives c, a, b, and b ahead of a gives c, b, a.
        QTest::newRow("reversed") << QStringList{"a", "b", "c"} << QStringList{"c", "b", "a"} << 0 << QList<int>{} << 2;
        // Rows leave from the bottom up, so a removal does not shift the numbers of those still to
        // be removed.
        QTest::newRow("emptied") << QStringList{"a", "b", "c"} << QStringList{} << 0 << QList<int>{2, 1, 0} << 0;
        QTest::newRow("from empty") << QStringList{} << QStringList{"a", "b"} << 2 << QList<int>{} << 0;
        QTest::newRow("replaced") << QStringList{"a", "b", "c"} << QStringList{"a", "x", "c"} << 1 << QList<int>{1} << 0;
        // c (row 2) and a (row 0) leave, b and d remain, d moves ahead of b, and e is inserted
        // between them.
        QTest::newRow("mixed") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "e", "b"} << 1
                               << QList<int>{2, 0} << 1;
    }

    void rowsAreAppliedInPlace()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserts);
        QFETCH(QList<int>, removedRows);
        QFETCH(int, moves);

        ProbeModel model;
        model.enable();
        // The first list goes in before the spies exist, so its insertions are not counted.
        model.apply(rowsOf(before));
        // Checks the model's signals and answers against the item model rules throughout the
        // second apply, and reports a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        // The first list had value 0, so a 7 in each row at the end proves that kept rows took the
        // new data as well as the new places.
        model.apply(rowsOf(after, 7));

        QCOMPARE(uuidsOf(model.current()), after);
        QCOMPARE(inserted.size(), inserts);
        QList<int> removedOrder;
        for (const QList<QVariant> &signal : removed) {
            // Arguments 1 and 2 are the first and last row of the range; being equal, they show
            // that rows leave one at a time.
            QCOMPARE(signal.at(1).toInt(), signal.at(2).toInt());
            removedOrder << signal.at(1).toInt();
        }
        QCOMPARE(removedOrder, removedRows);
        QCOMPARE(moved.size(), moves);
        for (const QList<QVariant> &signal : inserted)
            QCOMPARE(signal.at(1).toInt(), signal.at(2).toInt());
        // Every kept row took a new value, so each is announced as changed.
        QCOMPARE(changed.size(), after.size() - inserts);
        // A reset or a layout change would also end with the right rows, but views would lose
        // track of which rows stayed.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(layout.size(), 0);
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.data(model.index(row, 0), Qt::UserRole + 1).toInt(), 7);
    }

    // A reload that brings the same values announces nothing; one changed
    // value announces its own row only.
    void onlyChangedRowsAreAnnounced()
    {
        ProbeModel model;
        model.enable();
        model.apply(rowsOf({"a", "b", "c"}, 1));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.apply(rowsOf({"a", "b", "c"}, 1));
        QCOMPARE(changed.size(), 0);

        QList<Row> next = rowsOf({"a", "b", "c"}, 1);
        // Same uuids in the same order, with only the middle row different, so one dataChanged for
        // row 1 is expected.
        next[1].value = 2;
        model.apply(next);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.data(model.index(1, 0), Qt::UserRole + 1).toInt(), 2);
    }

    // One row applied alone: only that row is announced, as changed or as
    // removed, and the other rows keep their places and values.
    void oneRowIsAppliedAlone_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("value");
        // When false, no row is passed and the `value` column plays no part in the call.
        QTest::addColumn<bool>("stays");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("new value") << "b" << 2 << true << 1 << QStringList{"a", "b", "c"};
        QTest::newRow("same value") << "b" << 1 << true << 0 << QStringList{"a", "b", "c"};
        QTest::newRow("first row gone") << "a" << 0 << false << 0 << QStringList{"b", "c"};
        QTest::newRow("last row gone") << "c" << 0 << false << 0 << QStringList{"a", "b"};
    }

    void oneRowIsAppliedAlone()
    {
        QFETCH(QString, uuid);
        QFETCH(int, value);
        QFETCH(bool, stays);
        QFETCH(int, changes);
        QFETCH(QStringList, after);
        ProbeModel model;
        model.enable();
        model.apply(rowsOf({"a", "b", "c"}, 1));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        // The row number before the change, which is also the number a removal reports.
        const qsizetype at = QStringList({"a", "b", "c"}).indexOf(uuid);

        model.applyOne(uuid, stays ? std::optional(Row{uuid, value}) : std::nullopt);
        QCOMPARE(uuidsOf(model.current()), after);
        QCOMPARE(changed.size(), changes);
        if (changes)
            QCOMPARE(changed.first().at(0).toModelIndex().row(), at);
        QCOMPARE(removed.size(), stays ? 0 : 1);
        if (!stays)
            QCOMPARE(removed.first().at(1).toInt(), at);
        QCOMPARE(inserted.size() + moved.size(), 0);
        // After a removal no remaining row has `uuid`, so each must still hold the starting value
        // 1.
        for (const Row &row : model.current())
            QCOMPARE(row.value, row.uuid == uuid ? value : 1);
    }

    void rowCountIgnoresTheParent()
    {
        ProbeModel model;
        model.enable();
        model.apply(rowsOf({"a", "b"}));
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);
    }
};

KV_TEST_GUILESS_MAIN(TestViewModelBase)
#include "tst_viewmodelbase.moc"
