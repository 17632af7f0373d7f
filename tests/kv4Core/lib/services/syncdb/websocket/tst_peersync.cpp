// Terminals of one sales point as programs of their own (tests/peerterminal),
// each over its own data folder, finding each other through the beacon on
// 127.0.0.1 and synchronising over WebSocket, against one back-office emulator.

#include "backofficefixture.h"
#include "peernetwork.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
const QString Order1 = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");
const QString Order2 = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005002");

using Terminal = PeerNetwork::Terminal;

bool peersReach(const QList<Terminal *> &terminals, int count, int ms = 20000)
{
    const QString expected = QStringLiteral("peers %1").arg(count);
    return PeerNetwork::waitUntil(
        [&] {
            for (Terminal *terminal : terminals) {
                if (terminal->command(QStringLiteral("peers")) != expected)
                    return false;
            }
            return true;
        },
        ms);
}

// Whether every terminal answers "peers <count>" each time it is asked for `ms`.
bool staysAt(const QList<Terminal *> &terminals, int count, int ms)
{
    const QString expected = QStringLiteral("peers %1").arg(count);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        for (Terminal *terminal : terminals) {
            if (terminal->command(QStringLiteral("peers")) != expected)
                return false;
        }
        QTest::qWait(50);
    }
    return true;
}

bool holds(Terminal &terminal, const QString &order, const QString &status, int ms)
{
    const QString expected = QStringLiteral("status ") + status;
    return PeerNetwork::waitUntil([&] { return terminal.command(QStringLiteral("status ") + order) == expected; }, ms);
}

// Whether `master` is master and `other` is not, on both terminals and on
// both device lists: each list shows the other terminal, online, with the flag.
bool oneMaster(Terminal &master, Terminal &other)
{
    return master.command(QStringLiteral("master")) == QLatin1String("master 1")
           && other.command(QStringLiteral("master")) == QLatin1String("master 0")
           && master.command(QStringLiteral("devices")) == QStringLiteral("devices %1=other").arg(other.id)
           && other.command(QStringLiteral("devices")) == QStringLiteral("devices %1=master").arg(master.id);
}

// Whether the terminals reach that state within `ms` and hold it for `holdMs`.
bool reachAndHoldOneMaster(Terminal &master, Terminal &other, int ms, int holdMs)
{
    QElapsedTimer clock;
    clock.start();
    if (!PeerNetwork::waitUntil([&] { return oneMaster(master, other); }, ms))
        return false;
    qInfo("one master on both after %lld ms", clock.elapsed());
    clock.restart();
    while (clock.elapsed() < holdMs) {
        if (!oneMaster(master, other))
            return false;
        QTest::qWait(100);
    }
    return true;
}

int number(const QString &answer)
{
    return answer.section(QLatin1Char(' '), 1).toInt();
}

const QStringList OrderTables{QStringLiteral("order"), QStringLiteral("receipt"), QStringLiteral("receipt_item"),
                              QStringLiteral("receipt_item_recipe_change")};

// Records of the four order tables created on `terminal`, one journal row
// each: an order with a receipt of two lines, each line with a recipe change.
bool createOrderRecords(Terminal &terminal)
{
    const QString shift = QStringLiteral("5a4b3c2d-0000-4000-8000-000000000001");
    const QString order = QStringLiteral("c0000000-0000-4000-8000-0000000000b1");
    const QString receipt = QStringLiteral("c1000000-0000-4000-8000-0000000000b1");
    QList<QPair<QString, QJsonObject>> records{
        {"order", {{"uuid", order}, {"shift_uuid", shift}, {"number", "951"}, {"status", "created"}}},
        {"receipt", {{"uuid", receipt}, {"shift_uuid", shift}, {"order_uuid", order}, {"type", "sell"}}}};
    for (int i = 1; i <= 2; ++i) {
        const QString item = QStringLiteral("c2000000-0000-4000-8000-0000000000b%1").arg(i);
        records << qMakePair(QStringLiteral("receipt_item"),
                             QJsonObject{{"uuid", item}, {"receipt_uuid", receipt}, {"menu_id", 1}, {"quantity", 1},
                                         {"status", "pending"}});
        records << qMakePair(QStringLiteral("receipt_item_recipe_change"),
                             QJsonObject{{"uuid", QStringLiteral("c3000000-0000-4000-8000-0000000000b%1").arg(i)},
                                         {"receipt_item_uuid", item}, {"quantity", 1}, {"recipe_change_to_id", 7}});
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (auto [table, row] : std::as_const(records)) {
        row.insert(QStringLiteral("created_at"), now);
        row.insert(QStringLiteral("updated_at"), now);
        const QString text = QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
        if (terminal.command(QStringLiteral("edit %1 %2").arg(table, text)) != QLatin1String("ok"))
            return false;
    }
    return true;
}

// Terminals T1 to T`count`, with the user ids 1 to `count`, started side by side.
QList<Terminal *> startPoint(PeerNetwork &network, int count)
{
    QList<PeerNetwork::Start> starts;
    for (int i = 1; i <= count; ++i)
        starts.append({QStringLiteral("T%1").arg(i), i, {}});
    return network.startTogether(starts);
}

// Three terminals of a point, linked, and a waiter's client of the second
// one: {a, b, c, w}; empty when they did not link.
QList<Terminal *> threeAndAClient(PeerNetwork &network)
{
    const QList<Terminal *> point = startPoint(network, 3);
    Terminal &a = *point[0];
    Terminal &b = *point[1];
    Terminal &c = *point[2];
    if (!peersReach({&a, &b, &c}, 2))
        return {};
    Terminal &w = network.start(QStringLiteral("W1"), 9, {QStringLiteral("--client-of"), QString::number(b.port)});
    if (!PeerNetwork::waitUntil([&] { return w.command("peers") == QLatin1String("peers 1"); }, 10000))
        return {};
    return {&a, &b, &c, &w};
}

// Whether `other` holds every record of the four order tables as `master` holds it.
bool holdsAsMaster(Terminal &other, Terminal &master)
{
    for (const QString &table : OrderTables) {
        if (other.command(QStringLiteral("dump ") + table) != master.command(QStringLiteral("dump ") + table))
            return false;
    }
    return true;
}
} // namespace

class TestPeerSync : public QObject
{
    Q_OBJECT
private:
    // The statuses of every order row the back office was sent, repeats
    // included, in arrival order.
    static QStringList deliveredStatuses(BackOfficeEmulator &emulator)
    {
        QStringList statuses;
        for (const HttpRequest &request : emulator.requests(QStringLiteral("/v2/sync-db"))) {
            for (const QJsonValue &row : QJsonDocument::fromJson(request.body).array()) {
                if (row[QLatin1String("table")].toString() == QLatin1String("order"))
                    statuses << row[QLatin1String("fields")][QLatin1String("status")].toString();
            }
        }
        return statuses;
    }

    // The same, sorted, after one back-office exchange of each of `terminals`.
    static QStringList deliveredAfterBackSync(const QList<Terminal *> &terminals, BackOfficeEmulator &emulator)
    {
        for (Terminal *terminal : terminals) {
            if (terminal->command("backsync") != QLatin1String("ok"))
                return {QStringLiteral("backsync failed on ") + terminal->id};
        }
        QStringList delivered = deliveredStatuses(emulator);
        delivered.sort();
        return delivered;
    }

    // Every status the back office was sent, in arrival order, once `master`
    // has sent all it holds (a cycle sends a part) and `other` had its cycle.
    static QStringList deliveredWhenAllSent(Terminal &master, Terminal &other, BackOfficeEmulator &emulator)
    {
        for (int cycle = 0; cycle < 200 && master.command("unsent") != QLatin1String("unsent 0"); ++cycle) {
            if (master.command("backsync") != QLatin1String("ok"))
                return {QStringLiteral("backsync failed on ") + master.id};
        }
        if (other.command("backsync") != QLatin1String("ok"))
            return {QStringLiteral("backsync failed on ") + other.id};
        return deliveredStatuses(emulator);
    }

private Q_SLOTS:
    // Two terminals with user ids 1 and 2: 1 is master on both. An order packed
    // on the master is packaged on the other over the link alone (the back
    // office's exchange is closed meanwhile, so nothing can come round by it);
    // a change of the other reaches the master, which confirms it (the row is
    // sent) and journals it, so each change reaches the back office exactly once.
    void aChangeReachesThePeerAndTheBackOfficeOnce()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QList<Terminal *> point = startPoint(network, 2);
        Terminal &a = *point[0];
        Terminal &b = *point[1];
        QVERIFY(peersReach({&a, &b}, 1));
        QCOMPARE(a.command("master"), QStringLiteral("master 1"));
        QCOMPARE(b.command("master"), QStringLiteral("master 0"));

        office.emulator().addFault(QStringLiteral("/v2/sync-db"), BackOfficeEmulator::Fault::close());
        QCOMPARE(a.command("pack " + Order1), QStringLiteral("packaged"));
        QVERIFY(holds(b, Order1, QStringLiteral("packaged"), 15000));

        QCOMPARE(b.command("set " + Order2 + " from-b"), QStringLiteral("ok"));
        QVERIFY(holds(a, Order2, QStringLiteral("from-b"), 15000));
        QVERIFY(PeerNetwork::waitUntil([&] { return b.command("unsent") == QLatin1String("unsent 0"); }, 15000));
        // What the closed exchange was offered never reached the back office.
        office.emulator().clearFaults();
        office.emulator().clearRequests();

        QCOMPARE(a.command("backsync"), QStringLiteral("ok"));
        QCOMPARE(b.command("backsync"), QStringLiteral("ok"));
        QCOMPARE(a.command("unsent"), QStringLiteral("unsent 0"));
        QStringList delivered = deliveredStatuses(office.emulator());
        delivered.sort();
        QCOMPARE(delivered, QStringList({QStringLiteral("from-b"), QStringLiteral("packaged")}));
    }

    // A master that was away gets, once back, every change the other terminal
    // made meanwhile over the link, far more than one batch: it holds the last
    // one made, the other has nothing left unsent, and the back office gets
    // each change once, in the order made.
    void aReturningMasterGetsTheWholeBacklog()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QList<Terminal *> point = startPoint(network, 2);
        Terminal *a = point[0];
        Terminal &b = *point[1];
        QVERIFY(peersReach({a, &b}, 1));
        a->kill();
        QVERIFY(peersReach({&b}, 0, 10000));
        const int changes = 1200;
        const QString burst = b.command(QStringLiteral("burst %1 %2").arg(changes).arg(Order1), 120000);
        QVERIFY2(burst.startsWith(QLatin1String("burst ")), qPrintable(burst));
        QCOMPARE(b.command("unsent"), QStringLiteral("unsent %1").arg(changes));

        a = &network.start(QStringLiteral("T1"), 1);
        QVERIFY(peersReach({a, &b}, 1));
        QVERIFY(PeerNetwork::waitUntil([&] { return b.command("unsent") == QLatin1String("unsent 0"); }, 30000));
        // The burst's changes share their seconds, yet each is a later version
        // than the one before: the master holds the last one made.
        const QString last = QStringLiteral("status b%1").arg(changes - 1);
        QVERIFY2(PeerNetwork::waitUntil([&] { return a->command(QStringLiteral("status ") + Order1) == last; }, 5000),
                 qPrintable(a->command(QStringLiteral("status ") + Order1)));

        // The back office records the versions it took: each once, in the
        // order made, the last of them the one the master holds.
        const QStringList delivered = deliveredWhenAllSent(*a, b, office.emulator());
        QVERIFY(!delivered.isEmpty());
        int previous = -1;
        for (const QString &status : delivered) {
            bool number = false;
            const int made = status.mid(1).toInt(&number);
            QVERIFY2(status.startsWith(QLatin1Char('b')) && number && made > previous && made < changes,
                     qPrintable(delivered.join(QLatin1Char(' '))));
            previous = made;
        }
        QCOMPARE(QStringLiteral("status ") + delivered.last(), a->command(QStringLiteral("status ") + Order1));
    }

    // On a point whose back office is out of reach (no exchange runs), the
    // master makes far more changes than one batch while the other terminal
    // is away: both orders changed 600 times, then records of all four order
    // tables created. The other one comes back and leaves again while it is
    // being caught up; back once more, it ends holding every record of the
    // four order tables as the master holds it, and the master's rows are
    // still unsent for the back office.
    void aReturningPeerGetsTheMastersWholeBacklog()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        // Small batches, so that the other terminal leaves in the middle.
        const int batchRows = 20;
        Terminal &a =
            network.start(QStringLiteral("T1"), 1, {QStringLiteral("--backlog-rows"), QString::number(batchRows)});
        Terminal *b = &network.start(QStringLiteral("T2"), 2);
        QVERIFY(peersReach({&a, b}, 1));
        const QString seeded = b->command(QStringLiteral("status ") + Order2);
        b->kill();
        QVERIFY(peersReach({&a}, 0, 10000));
        const int perOrder = 600;
        for (const QString &order : {Order1, Order2}) {
            const QString burst = a.command(QStringLiteral("burst %1 %2").arg(perOrder).arg(order), 120000);
            QVERIFY2(burst.startsWith(QLatin1String("burst ")), qPrintable(burst));
        }
        QVERIFY(createOrderRecords(a));
        const QString unsent = QStringLiteral("unsent %1").arg(2 * perOrder + 6);
        QCOMPARE(a.command("unsent"), unsent);

        b = &network.start(QStringLiteral("T2"), 2);
        QVERIFY(PeerNetwork::waitUntil(
            [&] { return b->command(QStringLiteral("status ") + Order1).startsWith(QLatin1String("status b")); }, 20000));
        const QString secondAtLeave = b->command(QStringLiteral("status ") + Order2);
        b->kill();
        qInfo("left while holding the first order's change set, and \"%s\" of the second (\"%s\" before)",
              qPrintable(secondAtLeave), qPrintable(seeded));
        QVERIFY(peersReach({&a}, 0, 10000));

        b = &network.start(QStringLiteral("T2"), 2);
        QElapsedTimer clock;
        clock.start();
        const QString last = QStringLiteral("status b%1").arg(perOrder - 1);
        QVERIFY(PeerNetwork::waitUntil(
            [&] {
                return b->command(QStringLiteral("status ") + Order1) == last &&
                       b->command(QStringLiteral("status ") + Order2) == last &&
                       b->command(QStringLiteral("dump receipt_item_recipe_change")).contains(QLatin1String("0000b2"));
            },
            30000));
        const qint64 caughtUpMs = clock.elapsed();
        qInfo("caught up with %d rows in batches of %d in %lld ms after it was ready", 2 * perOrder + 6, batchRows,
              caughtUpMs);
        QVERIFY(holdsAsMaster(*b, a));
        QCOMPARE(a.command("unsent"), unsent);
        QVERIFY2(caughtUpMs < 10000, qPrintable(QString::number(caughtUpMs)));
    }

    // Two terminals given the same user id (a misconfigured point) elect one
    // master, the one whose terminal id sorts first, on both and on both
    // device lists, and keep it; a change of either reaches the back office once.
    void twoTerminalsWithTheSameUserIdElectOneMaster()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        Terminal &a = network.start(QStringLiteral("T1"), 4);
        Terminal &b = network.start(QStringLiteral("T2"), 4);
        QVERIFY(reachAndHoldOneMaster(a, b, 10000, 1500));

        QCOMPARE(a.command("set " + Order1 + " from-a"), QStringLiteral("ok"));
        QCOMPARE(b.command("set " + Order2 + " from-b"), QStringLiteral("ok"));
        QVERIFY(holds(b, Order1, QStringLiteral("from-a"), 5000));
        QVERIFY(holds(a, Order2, QStringLiteral("from-b"), 5000));
        QVERIFY(PeerNetwork::waitUntil([&] { return b.command("unsent") == QLatin1String("unsent 0"); }, 5000));
        QCOMPARE(deliveredAfterBackSync({&a, &b}, office.emulator()),
                 QStringList({QStringLiteral("from-a"), QStringLiteral("from-b")}));
    }

    // Two terminals signed in for the first time, as the application starts
    // them: the peer synchronisation runs before the back office's
    // configuration gives them their user ids (901 and 902), so they meet
    // knowing none. Within 10 s pk-demo-0001 (901) is master on both, on both
    // device lists, and stays so; so it is again within 10 s after a restart
    // of either, and while it is away the other one is master alone.
    void terminalsSignedInForTheFirstTimeElectOneMaster()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QStringList firstSignIn{QStringLiteral("--first-sign-in")};
        Terminal *a = &network.start(QStringLiteral("pk-demo-0001"), -1, firstSignIn);
        Terminal *b = &network.start(QStringLiteral("pk-demo-0002"), -1, firstSignIn);
        QVERIFY(reachAndHoldOneMaster(*a, *b, 10000, 2000));

        b->kill();
        b = &network.start(QStringLiteral("pk-demo-0002"), -1, firstSignIn);
        QVERIFY(reachAndHoldOneMaster(*a, *b, 10000, 2000));

        a->kill();
        QVERIFY(PeerNetwork::waitUntil([&] { return b->command("master") == QLatin1String("master 1"); }, 10000));
        a = &network.start(QStringLiteral("pk-demo-0001"), -1, firstSignIn);
        QVERIFY(reachAndHoldOneMaster(*a, *b, 10000, 2000));
    }

    // Two terminals that dial each other at once keep one link, on both sides,
    // and keep it; one killed and started again is taken back by the other
    // (its old link ended with the process) within the redial time.
    void twoTerminalsKeepOneLinkAndTakeARestartedOneBack()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        Terminal &a = network.start(QStringLiteral("T1"), 1);
        Terminal *b = &network.start(QStringLiteral("T2"), 2);
        QVERIFY(peersReach({&a, b}, 1));
        QVERIFY(staysAt({&a, b}, 1, 3000));

        b->kill();
        QVERIFY(peersReach({&a}, 0, 5000));
        b = &network.start(QStringLiteral("T2"), 2);
        QVERIFY(peersReach({&a, b}, 1, 15000));
        QVERIFY(staysAt({&a, b}, 1, 3000));
        QCOMPARE(b->command("master"), QStringLiteral("master 0"));
    }

    // The master ends by SIGKILL: the two others elect the next lowest id, and a
    // change made on the third at that moment still reaches the new master and
    // the back office, once.
    void aKilledMasterIsReplacedAndNothingIsLost()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QList<Terminal *> point = startPoint(network, 3);
        Terminal &a = *point[0];
        Terminal &b = *point[1];
        Terminal &c = *point[2];
        QVERIFY(peersReach({&a, &b, &c}, 2));
        QCOMPARE(b.command("master"), QStringLiteral("master 0"));

        a.kill();
        QCOMPARE(c.command("set " + Order1 + " after-kill"), QStringLiteral("ok"));
        QVERIFY(PeerNetwork::waitUntil([&] { return b.command("master") == QLatin1String("master 1"); }, 10000));
        QCOMPARE(c.command("master"), QStringLiteral("master 0"));
        QVERIFY(holds(b, Order1, QStringLiteral("after-kill"), 10000));
        QVERIFY(PeerNetwork::waitUntil([&] { return c.command("unsent") == QLatin1String("unsent 0"); }, 10000));

        QCOMPARE(b.command("backsync"), QStringLiteral("ok"));
        QCOMPARE(c.command("backsync"), QStringLiteral("ok"));
        QCOMPARE(deliveredStatuses(office.emulator()), QStringList{QStringLiteral("after-kill")});
    }

    // Four terminals, all connected to each other: each one's change is applied
    // exactly once on each of the others (one announcement of the order table
    // per change, the own one included), and reaches the back office once.
    void fourTerminalsApplyEachChangeOnce()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QList<Terminal *> all = startPoint(network, 4);
        QVERIFY(peersReach(all, 3));
        QList<int> before;
        for (Terminal *terminal : std::as_const(all))
            before << number(terminal->command("announced"));

        QStringList made;
        for (int i = 0; i < all.size(); ++i) {
            const QString status = QStringLiteral("four-%1").arg(i + 1);
            QCOMPARE(all[i]->command("set " + Order1 + ' ' + status), QStringLiteral("ok"));
            for (Terminal *terminal : std::as_const(all))
                QVERIFY(holds(*terminal, Order1, status, 5000));
            made << status;
        }
        // A negative check: time for any copy still travelling to arrive.
        QTest::qWait(2500);
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(number(all[i]->command("announced")) - before[i], 4);

        QCOMPARE(deliveredAfterBackSync(all, office.emulator()), made);
    }

    // A waiter client connected to a terminal that is not master: its change
    // goes on to the master and is confirmed (its row marked sent) only once
    // the master journalled it. Then the master dies by SIGKILL in the middle
    // of a burst of the client's changes: the burst reaches the new master,
    // every terminal and the client applies each change set once, and every
    // change reaches the back office exactly once.
    void aClientsChangesReachTheBackOfficeOnceThoughTheMasterDies()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QList<Terminal *> point = threeAndAClient(network);
        QVERIFY(!point.isEmpty());
        Terminal &a = *point[0], &b = *point[1], &c = *point[2], &w = *point[3];
        QCOMPARE(b.command("master"), QStringLiteral("master 0"));
        const QList<Terminal *> others{&b, &c, &w};
        QList<int> before;
        for (Terminal *terminal : others)
            before << number(terminal->command("announced"));

        QCOMPARE(w.command("set " + Order1 + " via-b"), QStringLiteral("ok"));
        QVERIFY(PeerNetwork::waitUntil([&] { return w.command("unsent") == QLatin1String("unsent 0"); }, 10000));
        QVERIFY(holds(a, Order1, QStringLiteral("via-b"), 5000));
        QVERIFY(holds(c, Order1, QStringLiteral("via-b"), 5000));
        QCOMPARE(a.command("backsync"), QStringLiteral("ok"));

        QStringList made{QStringLiteral("via-b")};
        for (int i = 0; i < 6; ++i) {
            made << QStringLiteral("w%1").arg(i);
            QCOMPARE(w.command("set " + Order2 + ' ' + made.last()), QStringLiteral("ok"));
            if (i == 2)
                a.kill();
            QTest::qWait(100); // paces the burst, so that the kill falls in its middle
        }
        QVERIFY(PeerNetwork::waitUntil([&] { return b.command("master") == QLatin1String("master 1"); }, 10000));
        QVERIFY(PeerNetwork::waitUntil([&] { return w.command("unsent") == QLatin1String("unsent 0"); }, 10000));
        QVERIFY(holds(b, Order2, QStringLiteral("w5"), 5000));
        QVERIFY(holds(c, Order2, QStringLiteral("w5"), 5000));
        // A negative check: time for any copy still travelling to arrive. Each change set of the
        // client (how its changes fell into sets depends on its debounce) is
        // applied once on each terminal, so both announce the order table as
        // often, the third once more for the batch with which the new master
        // caught it up (the rows that master holds for the back office); the
        // client announces its own changes only, none comes back.
        QTest::qWait(2000);
        const int onB = number(b.command("announced")) - before[0];
        QVERIFY2(onB >= 2, qPrintable(QString::number(onB)));
        QCOMPARE(number(c.command("announced")) - before[1], onB + 1);
        QCOMPARE(number(w.command("announced")) - before[2], made.size());

        QCOMPARE(deliveredAfterBackSync(others, office.emulator()), made);
    }

    // A client's change set that its terminal had forwarded to a master that
    // died before answering is relayed round by the terminal that takes the
    // master's place, to every link but the client's: the client hears the
    // answer to its set and never its own set again.
    void aClientsSetInFlightAtTheMastersDeathDoesNotComeBack()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QList<Terminal *> point = threeAndAClient(network);
        QVERIFY(!point.isEmpty());
        Terminal &a = *point[0], &b = *point[1], &c = *point[2], &w = *point[3];
        QCOMPARE(w.command("set " + Order1 + " before"), QStringLiteral("ok"));
        QVERIFY(PeerNetwork::waitUntil([&] { return w.command("unsent") == QLatin1String("unsent 0"); }, 10000));
        QVERIFY(holds(c, Order1, QStringLiteral("before"), 5000));
        const int before = number(w.command("announced"));

        a.freeze();
        QCOMPARE(w.command("set " + Order1 + " in-flight"), QStringLiteral("ok"));
        // On its way through b to the frozen master, which never answers.
        QVERIFY(holds(b, Order1, QStringLiteral("in-flight"), 5000));
        QVERIFY(w.command("unsent") != QLatin1String("unsent 0"));
        a.kill();
        QVERIFY(PeerNetwork::waitUntil([&] { return b.command("master") == QLatin1String("master 1"); }, 10000));
        QVERIFY(PeerNetwork::waitUntil([&] { return w.command("unsent") == QLatin1String("unsent 0"); }, 10000));
        QVERIFY(holds(c, Order1, QStringLiteral("in-flight"), 5000));
        // A negative check: time for a copy sent back to arrive.
        QTest::qWait(1000);
        QCOMPARE(number(w.command("announced")) - before, 1);
    }

    // A flow asked of the master runs there and its result comes back; a flow
    // that terminals may not ask of each other comes back as the refusal.
    void aRemoteFlowRunsOnTheMaster()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QList<Terminal *> point = startPoint(network, 2);
        Terminal &a = *point[0];
        Terminal &b = *point[1];
        QVERIFY(peersReach({&a, &b}, 1));
        QCOMPARE(a.command("remote order_status {}"), QStringLiteral("remote Сервер не доступен|Попробуйте в другой раз"));

        const QString args = QStringLiteral(R"({"uuid":"%1","statusName":"remote-run"})").arg(Order1);
        QCOMPARE(b.command("remote order_status " + args), QStringLiteral("remote |"));
        QCOMPARE(a.command("status " + Order1), QStringLiteral("status remote-run"));
        QVERIFY(holds(b, Order1, QStringLiteral("remote-run"), 5000));

        const QString refused = b.command("remote remove_db {}");
        QVERIFY2(refused.startsWith(QStringLiteral("remote Действие недоступно|")), qPrintable(refused));
    }

    // With a point secret, terminals that share it connect; a terminal with
    // another secret is refused by both.
    void onlyTerminalsThatShareTheSecretConnect()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QString shared = QStringLiteral("s3cret-of-the-point-0123456789abcdef");
        const QList<Terminal *> point = network.startTogether(
            {{QStringLiteral("T1"), 1, {QStringLiteral("--secret"), shared}},
             {QStringLiteral("T2"), 2, {QStringLiteral("--secret"), shared}}});
        Terminal &a = *point[0];
        Terminal &b = *point[1];
        QVERIFY(peersReach({&a, &b}, 1));
        // A terminal announces itself once, at its start: the stranger starts
        // once both listen, or its one announcement may reach neither.
        Terminal &c = network.start(QStringLiteral("T3"), 3,
                                    {QStringLiteral("--secret"), QStringLiteral("another-secret-0123456789abcdefgh")});
        // Both heard the third one's announcement, signed under its own secret, and refused it.
        for (Terminal *terminal : {&a, &b})
            QVERIFY(PeerNetwork::waitUntil(
                [&] { return terminal->command("refused").contains(QLatin1String("bad-signature")); }, 10000));
        QVERIFY(staysAt({&c}, 0, 1000));
        QCOMPARE(a.command("peers"), QStringLiteral("peers 1"));
    }
};

KV_TEST_GUILESS_MAIN(TestPeerSync)
#include "tst_peersync.moc"
