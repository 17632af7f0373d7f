// The order a request names decides every rule the run asks: each registered
// flow, with a request made from the keys it declares naming order o-2 and
// its line, is run here and from a peer while this terminal has o-1 selected
// and while it has nothing selected; each leaves the same database as the
// same run with o-2 selected. o-1 holds one line and no client; o-2 holds
// the client c-1 (whose 10 % is the order's receipt rule), two lines and a
// promotion counter that makes a reward due. Beside the registry's samples,
// the runs the selection used to decide: a reward line (due on o-2 only) and
// the undo of o-2's receipt discount, each of which succeeds.

#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "appcore/remoteflows.h"
#include "fakelocaltransport.h"
#include "flowrecords.h"
#include "moneypoint.h"
#include "registryrequests.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {

enum class Origin { Here, Peer };

// A point with the orders o-1 and o-2 as above, a peer link over a fake
// transport, and `selected` selected here (none for an empty uuid).
struct TwoOrders
{
    FakeLocalTransports transports;
    MoneyPoint point;
    QHash<QString, QString> lines;

    explicit TwoOrders(const QString &selected)
    {
        point.bench().core().localSync()->run();
        point.bench().store(FlowRecords::order("o-2"));
        point.bench().exec("INSERT INTO n_plus_one_to_client (uuid, discount_uuid, client_uuid, total_quantity, "
                           "remain_quantity, created_at) VALUES ('n-1', 'd-5', 'c-1', 10, 1, 't')");
        add("o-1");
        QVERIFY(point.run("change_parameters_order_flow", {{"order_uuid", "o-2"}, {"client_uuid", "c-1"}}).ok);
        add("o-2");
        add("o-2");
        select(selected);
    }

    void add(const QString &order)
    {
        const FlowBench::Outcome added = point.run("create_receipt_item", {{"id", 7}, {"qty", 1}, {"order_uuid", order}});
        QVERIFY2(added.ok, qPrintable(added.message + " " + added.description));
        lines.insert(order, point.lastLine());
    }

    void select(const QString &order)
    {
        point.bench().env().selectedOrder.set(order.isEmpty() ? Order() : FlowRecords::order(order));
        FlowBench::settle();
    }

    RegistryRequests::Rows rowsOf(const QString &order)
    {
        return {order, lines.value(order),
                point.scalar("SELECT receipt_uuid FROM receipt_item WHERE uuid = ?", {lines.value(order)}).toString()};
    }

    FlowBench::Outcome run(Origin origin, const QString &name, const QJsonObject &args)
    {
        if (origin == Origin::Here)
            return point.run(name, args);
        const QSharedPointer<QPromise<FlowResult>> promise = QSharedPointer<QPromise<FlowResult>>::create();
        const QFuture<FlowResult> answer = promise->future();
        Q_EMIT transports.last()->runFlow(name, args, promise);
        return FlowBench::await(answer);
    }

    // Every row of the tables the flows write, and of the journal, sorted, with
    // the uuids a run makes and the times it stamps (any moment since `since`,
    // up to a minute ahead: a record changed several times in a second is
    // stamped a second later each time) in one form each, so that two runs
    // that did the same compare equal.
    QStringList database(qint64 since)
    {
        static const QRegularExpression made(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
        static const QRegularExpression moment(QStringLiteral("\\b1[0-9]{9}\\b"));
        const qint64 until = QDateTime::currentSecsSinceEpoch() + 60;
        QStringList rows;
        const QMap<QString, QString> dump = point.dump();
        for (auto it = dump.cbegin(); it != dump.cend(); ++it) {
            QString row = it.key() + QLatin1Char('=') + it.value();
            row.replace(made, QStringLiteral("<uuid>"));
            QString stamped;
            qsizetype from = 0;
            for (auto match = moment.globalMatch(row); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                const qint64 value = found.captured().toLongLong();
                stamped += row.mid(from, found.capturedStart() - from);
                stamped += value >= since && value <= until ? QStringLiteral("<now>") : found.captured();
                from = found.capturedEnd();
            }
            rows << stamped + row.mid(from);
        }
        rows.sort();
        return rows;
    }
};

// The first row where two sorted databases differ, for a failure message.
QString firstDifference(const QStringList &expected, const QStringList &actual)
{
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i)
        if (expected.value(i) != actual.value(i))
            return QStringLiteral("\n  with o-2 selected: %1\n  here:               %2").arg(expected.value(i),
                                                                                          actual.value(i));
    return {};
}

// The requests of the runs the selection used to decide, beyond the samples.
QList<QPair<QString, QJsonObject>> decidedRuns()
{
    return {{QStringLiteral("create_receipt_item"),
             {{"order_uuid", "o-2"}, {"id", 7}, {"qty", 1}, {"discount_id", 5}, {"have_reward", true},
              {"n_plus_one_qtys", QJsonArray{2}}}},
            {QStringLiteral("undo_discount_receipt"), {{"order_uuid", "o-2"}}}};
}

} // namespace

class TestNamedOrder : public QObject
{
    Q_OBJECT
private:
    // The run on o-2 with every selection, from `origin`; the database each
    // leaves is the one the run with o-2 selected leaves.
    void sameWhateverIsSelected(Origin origin, const QString &flow,
                                const std::function<QJsonObject(TwoOrders &)> &argsOf, bool mustSucceed)
    {
        const qint64 since = QDateTime::currentSecsSinceEpoch() - 1;
        QStringList expected;
        for (const QString &selected : {QStringLiteral("o-2"), QStringLiteral("o-1"), QString()}) {
            TwoOrders point(selected);
            const FlowBench::Outcome outcome = point.run(origin, flow, argsOf(point));
            const QString run = QStringLiteral("%1 on o-2 %2, %3 selected (%4 %5)")
                                    .arg(flow, origin == Origin::Here ? "here" : "from a peer",
                                         selected.isEmpty() ? QStringLiteral("nothing") : selected, outcome.message,
                                         outcome.description);
            if (mustSucceed)
                QVERIFY2(outcome.ok, qPrintable(run));
            const QStringList database = point.database(since);
            if (selected == QLatin1String("o-2")) {
                expected = database;
                continue;
            }
            QVERIFY2(database == expected, qPrintable(run + firstDifference(expected, database)));
        }
    }

private Q_SLOTS:
    void everyFlowActsOnTheOrderItNames_data()
    {
        QTest::addColumn<QString>("flow");
        QStringList flows = FlowFactory::registry().keys();
        flows.sort();
        for (const QString &flow : std::as_const(flows))
            QTest::newRow(qPrintable(flow)) << flow;
    }
    void everyFlowActsOnTheOrderItNames()
    {
        QFETCH(QString, flow);
        const FlowKeys keys = FlowFactory::registry().value(flow).keys;
        const auto argsOf = [&](TwoOrders &point) { return RegistryRequests::request(keys, point.rowsOf("o-2")); };
        sameWhateverIsSelected(Origin::Here, flow, argsOf, false);
        // A flow another terminal may not ask for is refused before it is
        // made, whatever is selected (tst_flowsonorders runs those refusals).
        if (!QTest::currentTestFailed() && isRemoteFlowAllowed(flow))
            sameWhateverIsSelected(Origin::Peer, flow, argsOf, false);
    }

    // A reward asked for o-2 is judged on o-2, and o-2's receipt discount is
    // undone, whatever is selected here.
    void theRunsTheSelectionDecided_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        for (const auto &[flow, args] : decidedRuns())
            QTest::newRow(qPrintable(flow)) << flow << args;
    }
    void theRunsTheSelectionDecided()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        for (const Origin origin : {Origin::Here, Origin::Peer}) {
            QVERIFY(isRemoteFlowAllowed(flow));
            sameWhateverIsSelected(origin, flow, [&](TwoOrders &) { return args; }, true);
        }
    }
};

KV_TEST_MAIN(TestNamedOrder)
#include "tst_namedorder.moc"
