// Three terminal cores of one sales point as programs of their own
// (tests/peerterminal) whose master changes while a backlog is on its way:
// whoever is master catches every linked peer up with every change it holds
// that the back office has not taken, whatever order links, quits, kills,
// freezes, role changes and absences of the back office come in; and the
// back office, once back, takes each change once.

#include "backofficefixture.h"
#include "peernetwork.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
const QString Order1 = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");
const QString Order2 = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005002");
// Created on the third terminal by the churn.
const QString Order3 = QStringLiteral("c0000000-0000-4000-8000-0000000000c3");
const QStringList OrderTables{QStringLiteral("order"), QStringLiteral("receipt"), QStringLiteral("receipt_item"),
                              QStringLiteral("receipt_item_recipe_change")};

using Terminal = PeerNetwork::Terminal;

// Batches small enough that links drop in the middle of a backlog; the
// back-office exchange on its cycle, as the application runs it.
const QStringList Args{QStringLiteral("--backlog-rows"), QStringLiteral("25"), QStringLiteral("--release-kept-ms"),
                       QStringLiteral("2000"), QStringLiteral("--exchange-cycle")};
// A terminal started again over its folder: its first back-office exchange
// comes a cycle after its start.
const QStringList AgainArgs = Args + QStringList{QStringLiteral("--no-exchange-at-start")};

int kept(Terminal &terminal)
{
    return terminal.command(QStringLiteral("sql SELECT COUNT(*) FROM sync WHERE is_sync = 4")).section(' ', 1).toInt();
}

// The rows a master still holds for its pause: its own kept for an earlier
// master and other terminals' changes kept for the peers, both taken on for
// the back office once the pause is over.
int heldForThePause(Terminal &terminal)
{
    return terminal.command(QStringLiteral("sql SELECT COUNT(*) FROM sync WHERE is_sync IN (4, 5)"))
        .section(' ', 1)
        .toInt();
}

// The master, once it has taken its kept rows on for the back office.
Terminal *settledMaster(const QList<Terminal *> &terminals)
{
    Terminal *master = nullptr;
    PeerNetwork::waitUntil(
        [&] {
            master = nullptr;
            for (Terminal *terminal : terminals) {
                if (terminal->command(QStringLiteral("master")) == QLatin1String("master 1"))
                    master = master ? nullptr : terminal;
            }
            return master && heldForThePause(*master) == 0;
        },
        20000);
    return master;
}

QString status(Terminal &terminal, const QString &order)
{
    return terminal.command(QStringLiteral("status ") + order).section(QLatin1Char(' '), 1);
}

// The four order tables as `terminal` holds them.
QString tables(Terminal &terminal)
{
    QString all;
    for (const QString &table : OrderTables)
        all += terminal.command(QStringLiteral("dump ") + table, 60000) + QLatin1Char('\n');
    return all;
}

bool holdSameTables(const QList<Terminal *> &terminals)
{
    const QString first = tables(*terminals.first());
    for (Terminal *terminal : terminals.mid(1)) {
        if (tables(*terminal) != first)
            return false;
    }
    return true;
}

void freeze(Terminal &terminal, bool on)
{
    ::kill(pid_t(terminal.pid), on ? SIGSTOP : SIGCONT);
}

// Every status of an order row in one sync request.
QStringList orderStatuses(const HttpRequest &request)
{
    QStringList statuses;
    for (const QJsonValue &row : QJsonDocument::fromJson(request.body).array()) {
        if (row[QLatin1String("table")].toString() == QLatin1String("order"))
            statuses << row[QLatin1String("fields")][QLatin1String("status")].toString();
    }
    return statuses;
}

// Every status of an order row the back office was sent, repeats included.
QStringList sentStatuses(BackOfficeEmulator &emulator)
{
    QStringList statuses;
    for (const HttpRequest &request : emulator.requests(QStringLiteral("/v2/sync-db")))
        statuses << orderStatuses(request);
    return statuses;
}

// The back office away from sync exchanges, until it returns: every one of
// them meets a dropped connection. What was sent while it was away is
// collected, so that sends it never took are not counted as taken or as sent.
class OfficeAbsence
{
public:
    explicit OfficeAbsence(BackOfficeEmulator &emulator)
        : m_emulator(emulator)
    {
        m_watch = QObject::connect(&emulator, &BackOfficeEmulator::requestReceived, &emulator,
                                   [this](const QString &path) {
                                       if (!m_away || path != QLatin1String("/terminal/v2/sync-db"))
                                           return;
                                       ++m_refusedExchanges;
                                       m_refused << orderStatuses(m_emulator.requests().constLast());
                                   });
    }
    ~OfficeAbsence() { QObject::disconnect(m_watch); }
    OfficeAbsence(const OfficeAbsence &) = delete;
    OfficeAbsence &operator=(const OfficeAbsence &) = delete;

    void set(bool away)
    {
        if (away == m_away)
            return;
        m_away = away;
        if (away)
            m_emulator.addFault(QStringLiteral("/v2/sync-db"), BackOfficeEmulator::Fault::close());
        else
            m_emulator.clearFaults();
    }
    bool isAway() const { return m_away; }

    // `sent` without the sends refused while the back office was away.
    QStringList accepted(QStringList sent) const
    {
        for (const QString &status : m_refused)
            sent.removeOne(status);
        return sent;
    }
    qsizetype refused() const { return m_refused.size(); }
    int refusedExchanges() const { return m_refusedExchanges; }

private:
    BackOfficeEmulator &m_emulator;
    QMetaObject::Connection m_watch;
    bool m_away = false;
    QStringList m_refused;
    int m_refusedExchanges = 0;
};

// Every status of an order row the back office took (stored as a change),
// from its record file: a repeat of a row it holds, or an older version, is not taken.
QStringList takenStatuses(const QString &recordFile)
{
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList statuses;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        if (line.value(QLatin1String("kind")).toString() == QLatin1String("sync-db") &&
            line.value(QLatin1String("table")).toString() == QLatin1String("order"))
            statuses << line.value(QLatin1String("fields")).toObject().value(QLatin1String("status")).toString();
    }
    return statuses;
}

// Back-office exchanges of every terminal until none has a row left for it.
bool deliverAll(const QList<Terminal *> &terminals)
{
    for (int cycle = 0; cycle < 400; ++cycle) {
        bool left = false;
        for (Terminal *terminal : terminals) {
            if (terminal->command(QStringLiteral("unsent")) == QLatin1String("unsent 0"))
                continue;
            left = true;
            if (terminal->command(QStringLiteral("backsync"), 60000) != QLatin1String("ok"))
                return false;
        }
        if (!left)
            return true;
    }
    return false;
}

// The statuses sent more than once.
QStringList repeated(const QStringList &statuses)
{
    QSet<QString> seen;
    QStringList twice;
    for (const QString &status : statuses) {
        if (seen.contains(status))
            twice << status;
        seen.insert(status);
    }
    return twice;
}

// Takes the terminal `index` out of the point for good, as staff retire one:
// the point thawed, the terminal running (`again` starts it) and linked, then
// its last exchanges with the back office, as the application's quit makes
// them, until nothing waits on it, and it quits. What it owed the back office
// is the back office's then, or kept for it by a live master.
bool retire(PeerNetwork &network, QList<Terminal *> &terminals, const PeerNetwork::Start &again, int index,
            QList<bool> &frozen)
{
    for (qsizetype i = 0; i < terminals.size(); ++i) {
        if (std::exchange(frozen[i], false))
            freeze(*terminals[i], false);
    }
    if (!terminals[index]->isRunning())
        terminals[index] = &network.start(again.uuid, again.userId, again.extraArgs);
    Terminal &leaving = *terminals[index];
    const auto others = std::count_if(terminals.cbegin(), terminals.cend(),
                                      [&](Terminal *t) { return t != &leaving && t->isRunning(); });
    const QString linked = QStringLiteral("peers %1").arg(others);
    if (!PeerNetwork::waitUntil([&] { return leaving.command(QStringLiteral("peers")) == linked; }, 30000))
        return false;
    const bool delivered = PeerNetwork::waitUntil(
        [&] {
            return leaving.command(QStringLiteral("backsync"), 60000) == QLatin1String("ok") &&
                   leaving.command(QStringLiteral("waiting")) == QLatin1String("waiting 0");
        },
        60000);
    if (!delivered) {
        qWarning("%s still has %s", qPrintable(again.uuid), qPrintable(leaving.command(QStringLiteral("waiting"))));
        return false;
    }
    return leaving.command(QStringLiteral("quit")) == QLatin1String("bye") &&
           PeerNetwork::waitUntil([&] { return !leaving.isRunning(); }, 10000);
}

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
} // namespace

class TestPeerCatchUp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // T2 alone packs a backlog; T1 returns as master and T2's backlog starts
    // going to it; T1 freezes, T3 links to T2, T1 dies: T2 is master now, and
    // T3, linked before that, gets every change, those T1 had confirmed too.
    void aPeerLinkedBeforeTheMasterChangeGetsTheNewMastersBacklog()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QStringList smallBatches{QStringLiteral("--backlog-rows"), QStringLiteral("20"),
                                        QStringLiteral("--release-kept-ms"), QStringLiteral("2000")};
        const QList<Terminal *> started = network.startTogether(
            {{QStringLiteral("T1"), 1, smallBatches}, {QStringLiteral("T2"), 2, smallBatches}});
        Terminal *t1 = started[0];
        Terminal &t2 = *started[1];
        QVERIFY(peersReach({t1, &t2}, 1));
        t1->kill();
        QVERIFY(peersReach({&t2}, 0, 10000));
        const int changes = 600;
        QVERIFY(t2.command(QStringLiteral("burst %1 %2").arg(changes).arg(Order1), 120000).startsWith("burst "));
        const QString last = QStringLiteral("b%1").arg(changes - 1);

        t1 = &network.start(QStringLiteral("T1"), 1, smallBatches);
        QVERIFY(PeerNetwork::waitUntil([&] { return status(*t1, Order1).startsWith(QLatin1Char('b')); }, 20000));
        freeze(*t1, true);
        const QString confirmed = t2.command(QStringLiteral("unsent"));
        Terminal &t3 = network.start(QStringLiteral("T3"), 3, smallBatches);
        QVERIFY(PeerNetwork::waitUntil([&] { return t3.command(QStringLiteral("peers")) != QLatin1String("peers 0"); },
                                       20000));
        t1->kill();
        QVERIFY(PeerNetwork::waitUntil([&] { return t2.command("master") == QLatin1String("master 1"); }, 20000));
        qInfo("T2 had \"%s\" of %d when T1 froze", qPrintable(confirmed), changes);
        QVERIFY2(PeerNetwork::waitUntil([&] { return status(t3, Order1) == last; }, 30000),
                 qPrintable(status(t3, Order1)));
        QVERIFY(holdSameTables({&t2, &t3}));

        // T2 took on for the back office what T1 had confirmed and lost.
        QCOMPARE(settledMaster({&t2, &t3}), &t2);
        QVERIFY(deliverAll({&t2, &t3}));
        const QStringList sent = sentStatuses(office.emulator());
        QVERIFY(sent.contains(last));
        QVERIFY2(repeated(sent).isEmpty(), qPrintable(repeated(sent).join(' ')));
    }

    // The master quits while it catches T3 up: T2, master now, holds every
    // row (it kept what it took from T1) and passes them on to T3.
    void theNewMasterPassesOnWhatTheOldOneWasCatchingUp()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QStringList smallBatches{QStringLiteral("--backlog-rows"), QStringLiteral("20"),
                                        QStringLiteral("--release-kept-ms"), QStringLiteral("2000")};
        const QList<Terminal *> started = network.startTogether(
            {{QStringLiteral("T1"), 1, smallBatches}, {QStringLiteral("T2"), 2, smallBatches}});
        Terminal &t1 = *started[0];
        Terminal &t2 = *started[1];
        QVERIFY(peersReach({&t1, &t2}, 1));
        const int changes = 600;
        QVERIFY(t1.command(QStringLiteral("burst %1 %2").arg(changes).arg(Order1), 120000).startsWith("burst "));
        const QString last = QStringLiteral("b%1").arg(changes - 1);
        QVERIFY(PeerNetwork::waitUntil([&] { return status(t2, Order1) == last; }, 20000));

        Terminal &t3 = network.start(QStringLiteral("T3"), 3, smallBatches);
        QVERIFY(PeerNetwork::waitUntil([&] { return status(t3, Order1).startsWith(QLatin1Char('b')); }, 20000));
        QCOMPARE(t1.command(QStringLiteral("quit")), QStringLiteral("bye"));
        qInfo("T3 held \"%s\" when the master quit", qPrintable(status(t3, Order1)));
        QVERIFY(PeerNetwork::waitUntil([&] { return t2.command("master") == QLatin1String("master 1"); }, 20000));
        QVERIFY2(PeerNetwork::waitUntil([&] { return status(t3, Order1) == last; }, 30000),
                 qPrintable(status(t3, Order1)));
        QVERIFY(holdSameTables({&t2, &t3}));
    }

    // T2, not master, makes changes while the master is frozen, so its
    // catch-up carries none of them, and quits: its quit hands them to the
    // back office, and after its start again it has nothing left to carry.
    // The master and T3 take them from their own back-office exchanges.
    void aNonMastersChangesReachEveryTerminalThroughTheBackOffice()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QList<Terminal *> started = network.startTogether(
            {{QStringLiteral("T1"), 1, Args}, {QStringLiteral("T2"), 2, Args}, {QStringLiteral("T3"), 3, Args}});
        Terminal &t1 = *started[0];
        Terminal *t2 = started[1];
        Terminal &t3 = *started[2];
        QVERIFY(peersReach({&t1, t2, &t3}, 2));
        QVERIFY(PeerNetwork::waitUntil([&] { return t1.command("master") == QLatin1String("master 1"); }, 20000));
        freeze(t1, true);
        const int changes = 30;
        QVERIFY(t2->command(QStringLiteral("burst %1 %2 q").arg(changes).arg(Order2), 120000).startsWith("burst "));
        const QString last = QStringLiteral("q%1").arg(changes - 1);
        qInfo("T2 quits with \"%s\"", qPrintable(t2->command(QStringLiteral("unsent"))));
        QCOMPARE(t2->command(QStringLiteral("quit")), QStringLiteral("bye"));
        QVERIFY(PeerNetwork::waitUntil([&] { return !t2->isRunning(); }, 10000));
        QVERIFY(sentStatuses(office.emulator()).contains(last));

        freeze(t1, false);
        t2 = &network.start(QStringLiteral("T2"), 2, AgainArgs);
        QVERIFY(peersReach({&t1, t2, &t3}, 2, 30000));
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(PeerNetwork::waitUntil(
                     [&] {
                         return status(t1, Order2) == last && status(*t2, Order2) == last &&
                                status(t3, Order2) == last;
                     },
                     20000),
                 qPrintable(status(t1, Order2) + QLatin1Char(' ') + status(t3, Order2)));
        qInfo("every terminal held %s %lld ms after quiet", qPrintable(last), clock.elapsed());
        QVERIFY(PeerNetwork::waitUntil([&] { return holdSameTables({&t1, t2, &t3}); }, 20000));
    }

    // T1 master with the back office away, T2 down; T3's changes are stored
    // by T1 (kept on T3). T1 dies for good: nobody owes T3's changes now, so
    // T3 counts them as waiting at once (no pause: the master that stored
    // them is known to be gone). T2 starts again and becomes master: T3
    // carries them to it, and counts them no more once T2 stored them. The
    // back office returns: it takes every change from T2, and T3's kept rows
    // end once its own exchanges see the back office holding them.
    void keptChangesOfALostMasterReachTheNewOne()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        // A pause long enough that only the loss of the keeper can release the kept rows.
        const QStringList args = Args.mid(0, 2) + QStringList{QStringLiteral("--release-kept-ms"),
                                                              QStringLiteral("120000"), QStringLiteral("--exchange-cycle")};
        Terminal *t1 = &network.start(QStringLiteral("T1"), 1, args);
        Terminal *t2 = &network.start(QStringLiteral("T2"), 2, args);
        Terminal &t3 = network.start(QStringLiteral("T3"), 3, args);
        QVERIFY(peersReach({t1, t2, &t3}, 2));
        QVERIFY(PeerNetwork::waitUntil([&] { return t1->command("master") == QLatin1String("master 1"); }, 20000));
        QCOMPARE(t2->command(QStringLiteral("quit")), QStringLiteral("bye"));
        QVERIFY(PeerNetwork::waitUntil([&] { return !t2->isRunning(); }, 10000));
        QVERIFY(peersReach({t1, &t3}, 1));
        office.emulator().addFault(QStringLiteral("/v2/sync-db"), BackOfficeEmulator::Fault::close());

        const int changes = 50;
        const QString keptBefore = t3.command(QStringLiteral("sql SELECT COUNT(*) FROM sync WHERE is_sync = 4"));
        QVERIFY(t3.command(QStringLiteral("burst %1 %2 k").arg(changes).arg(Order2), 120000).startsWith("burst "));
        const QString last = QStringLiteral("k%1").arg(changes - 1);
        QVERIFY(PeerNetwork::waitUntil([&] { return status(*t1, Order2) == last; }, 20000));
        const auto waiting = [](Terminal &terminal) {
            return terminal.command(QStringLiteral("waiting")).section(QLatin1Char(' '), 1).toInt();
        };
        QVERIFY2(PeerNetwork::waitUntil([&] { return kept(t3) >= changes && waiting(t3) == 0; }, 20000),
                 qPrintable(QStringLiteral("kept %1 (before %2), waiting %3")
                                .arg(kept(t3))
                                .arg(keptBefore)
                                .arg(waiting(t3))));

        t1->kill();
        QVERIFY2(PeerNetwork::waitUntil([&] { return waiting(t3) >= changes; }, 15000),
                 qPrintable(QStringLiteral("T3 shows %1 waiting, keeps %2").arg(waiting(t3)).arg(kept(t3))));
        QCOMPARE(kept(t3), 0);

        t2 = &network.start(QStringLiteral("T2"), 2, args + QStringList{QStringLiteral("--no-exchange-at-start")});
        QVERIFY(peersReach({t2, &t3}, 1, 30000));
        QVERIFY(PeerNetwork::waitUntil([&] { return t2->command("master") == QLatin1String("master 1"); }, 20000));
        QVERIFY2(PeerNetwork::waitUntil([&] { return status(*t2, Order2) == last; }, 30000),
                 qPrintable(status(*t2, Order2)));
        // Stored by T2 for the back office: T2 counts them, T3 no more.
        QVERIFY2(PeerNetwork::waitUntil([&] { return waiting(t3) == 0; }, 20000),
                 qPrintable(QStringLiteral("T3 shows %1 waiting").arg(waiting(t3))));
        QVERIFY(waiting(*t2) >= changes);

        office.emulator().clearFaults();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(PeerNetwork::waitUntil([&] { return sentStatuses(office.emulator()).contains(last); }, 30000));
        qInfo("the back office took T3's last change %lld ms after it returned", clock.elapsed());
        const QStringList sent = sentStatuses(office.emulator());
        // T3's exchanges see the back office holding the record at the kept versions.
        QVERIFY2(PeerNetwork::waitUntil(
                     [&] {
                         return t3.command(QStringLiteral("backsync"), 60000) == QLatin1String("ok") && kept(t3) == 0;
                     },
                     30000),
                 qPrintable(QStringLiteral("T3 keeps %1").arg(kept(t3))));
        QCOMPARE(waiting(t3), 0);
        qInfo("the back office was sent %lld order rows for %d changes", sent.size(), changes);
    }

    // Seeded random sequences of links, quits, kills, freezes, role changes
    // and rounds with the back office away, with changes made on every
    // terminal (each on an order of its own, so the last status set on it is
    // the one every terminal must hold), every terminal exchanging with the
    // back office on its cycle as the application does. Half way one terminal
    // is retired for good, with the back office there for its last exchanges: it quits
    // and never returns, and a row it owed the back office is owed by a live
    // terminal or the back office by then (it linked at the start, so none
    // of its changes may be lost). After quiet every remaining terminal holds
    // every change and the same four order tables; the back office, back for
    // good, takes the last status of each order, and no change twice (a
    // repeat it already holds is not taken again), and no terminal shows
    // staff a row waiting. `changes` sizes the bursts
    // so that about that many are made in all (0: 20 to 80 a burst).
    void churnEndsWithEveryChangeEverywhere_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("changes");
        const quint32 seed = qEnvironmentVariableIsSet("KV_SEED") ? qEnvironmentVariable("KV_SEED").toUInt()
                                                                  : QRandomGenerator::global()->generate();
        QTest::newRow("fixed 77") << quint32(77) << 0;
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(seed))) << seed << 0;
        // A long churn, measured by hand: KV_CHURN_CHANGES=20000.
        QTest::newRow("many changes") << seed << qEnvironmentVariableIntValue("KV_CHURN_CHANGES");
    }

    void churnEndsWithEveryChangeEverywhere()
    {
        QFETCH(quint32, seed);
        QFETCH(int, changes);
        if (changes == 0 && QByteArray(QTest::currentDataTag()) == "many changes")
            QSKIP("KV_CHURN_CHANGES is not set");
        qInfo("seed %u (KV_SEED=%u repeats it)", seed, seed);
        QRandomGenerator random(seed);
        BackOfficeFixture office;
        QTemporaryDir recordDir;
        const QString recordFile = recordDir.filePath(QStringLiteral("taken.jsonl"));
        QVERIFY(office.emulator().setRecordFile(recordFile));
        PeerNetwork network(office.port());
        const QStringList ids{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3")};
        const QStringList orders{Order1, Order2, Order3};
        QList<int> userIds{1, 2, 3};
        QList<Terminal *> terminals =
            network.startTogether({{ids[0], userIds[0], Args}, {ids[1], userIds[1], Args}, {ids[2], userIds[2], Args}});
        QVERIFY(peersReach(terminals, 2));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QJsonObject third{{"uuid", Order3}, {"shift_uuid", "5a4b3c2d-0000-4000-8000-000000000001"},
                                {"number", "953"}, {"status", "created"}, {"created_at", now}, {"updated_at", now}};
        QCOMPARE(terminals[2]->command(QStringLiteral("edit order ") +
                                       QString::fromUtf8(QJsonDocument(third).toJson(QJsonDocument::Compact))),
                 QStringLiteral("ok"));
        QList<bool> frozen{false, false, false};
        QMap<QString, QString> lastSet;
        int made = 0;
        const int rounds = 14;
        // Retired half way, never started again.
        const int retired = int(random.bounded(3));
        OfficeAbsence absence(office.emulator());
        int awayRounds = 0;
        QElapsedTimer wall;
        wall.start();
        for (int round = 0; round < rounds; ++round) {
            if (round == rounds / 2) {
                // The retired terminal's last exchanges need the back office.
                if (absence.isAway())
                    qInfo("round %d: the back office returns", round);
                absence.set(false);
                QVERIFY(retire(network, terminals, {ids[retired], userIds[retired], AgainArgs}, retired, frozen));
                qInfo("round %d: %s retired for good", round, qPrintable(ids[retired]));
            }
            // The back office away in about one round of three, for one round or more.
            const bool away = random.bounded(3) == 0;
            if (away != absence.isAway())
                qInfo("round %d: the back office %s", round, away ? "goes away" : "returns");
            absence.set(away);
            awayRounds += away ? 1 : 0;
            // Changes on every terminal that can take them.
            QList<int> takers;
            for (int i = 0; i < 3; ++i) {
                if (terminals[i]->isRunning() && !frozen[i] && !(round >= rounds / 2 && i == retired))
                    takers << i;
            }
            // The changes left to make, shared by the bursts left.
            const int share = std::max(1, (changes - made) / std::max(1, int((rounds - round) * takers.size())));
            for (int i : std::as_const(takers)) {
                const QString order = orders[i];
                const int count = changes > 0 ? share : 20 + int(random.bounded(60));
                const QString prefix = QStringLiteral("%1r%2n").arg(ids[i]).arg(round);
                QVERIFY(terminals[i]->command(QStringLiteral("burst %1 %2 %3").arg(count).arg(order, prefix), 120000)
                            .startsWith("burst "));
                lastSet[order] = prefix + QString::number(count - 1);
                made += count;
            }
            const int who = int(random.bounded(3));
            Terminal *t = terminals[who];
            const int op = int(random.bounded(6));
            const int other = (who + 1 + int(random.bounded(2))) % 3;
            if (round >= rounds / 2 && (who == retired || (op == 3 && other == retired))) {
                // The retired terminal takes no part any more.
            } else if (frozen[who]) {
                freeze(*t, false);
                frozen[who] = false;
                qInfo("round %d: %s thaws", round, qPrintable(ids[who]));
            } else if (!t->isRunning()) {
                terminals[who] = &network.start(ids[who], userIds[who], AgainArgs);
                qInfo("round %d: %s starts again as %d", round, qPrintable(ids[who]), userIds[who]);
            } else if (op == 0) {
                t->kill();
                qInfo("round %d: %s killed", round, qPrintable(ids[who]));
            } else if (op == 1) {
                QCOMPARE(t->command(QStringLiteral("quit")), QStringLiteral("bye"));
                PeerNetwork::waitUntil([&] { return !t->isRunning(); }, 5000);
                qInfo("round %d: %s quits", round, qPrintable(ids[who]));
            } else if (op == 2) {
                freeze(*t, true);
                frozen[who] = true;
                qInfo("round %d: %s freezes", round, qPrintable(ids[who]));
            } else if (op == 3) {
                // Role change: this terminal and another swap their user ids.
                std::swap(userIds[who], userIds[other]);
                QCOMPARE(t->command(QStringLiteral("role %1").arg(userIds[who])), QStringLiteral("ok"));
                if (terminals[other]->isRunning() && !frozen[other])
                    QCOMPARE(terminals[other]->command(QStringLiteral("role %1").arg(userIds[other])),
                             QStringLiteral("ok"));
                qInfo("round %d: %s and %s swap roles", round, qPrintable(ids[who]), qPrintable(ids[other]));
            }
            // Otherwise the point runs on as it is for a moment.
            QTest::qWait(int(random.bounded(1500)));
        }
        // Quiet: the back office back, everybody but the retired one back and thawed.
        absence.set(false);
        terminals.removeAt(retired);
        QList<int> restarted;
        QList<PeerNetwork::Start> again;
        for (int i = 0; i < 3; ++i) {
            if (i == retired)
                continue;
            const qsizetype at = i < retired ? i : i - 1;
            if (frozen[i])
                freeze(*terminals[at], false);
            if (!terminals[at]->isRunning()) {
                restarted << int(at);
                again.append({ids[i], userIds[i], AgainArgs});
            }
        }
        const QList<Terminal *> back = network.startTogether(again);
        for (qsizetype k = 0; k < back.size(); ++k)
            terminals[restarted[k]] = back[k];
        QVERIFY(peersReach(terminals, 1, 60000));
        QElapsedTimer clock;
        clock.start();
        const bool converged = PeerNetwork::waitUntil(
            [&] {
                for (Terminal *terminal : terminals) {
                    for (auto it = lastSet.cbegin(); it != lastSet.cend(); ++it) {
                        if (status(*terminal, it.key()) != it.value())
                            return false;
                    }
                }
                return true;
            },
            60000);
        for (Terminal *terminal : terminals)
            qInfo("%s: %s / %s / %s, %s", qPrintable(terminal->id), qPrintable(status(*terminal, Order1)),
                  qPrintable(status(*terminal, Order2)), qPrintable(status(*terminal, Order3)),
                  qPrintable(terminal->command("master")));
        QVERIFY2(converged, qPrintable(QStringLiteral("expected %1 / %2 / %3")
                                           .arg(lastSet.value(Order1), lastSet.value(Order2), lastSet.value(Order3))));
        qInfo("%d changes in %d rounds; every terminal held the last of each %lld ms after quiet", made, rounds,
              clock.elapsed());
        QVERIFY(PeerNetwork::waitUntil([&] { return holdSameTables(terminals); }, 20000));

        const int sentBefore = int(absence.accepted(sentStatuses(office.emulator())).size());
        QVERIFY(settledMaster(terminals));
        QVERIFY(deliverAll(terminals));
        // Nothing left for staff to see waiting on any terminal.
        const auto waitingEverywhere = [&] {
            QStringList counts;
            for (Terminal *terminal : terminals)
                counts << terminal->id + QLatin1Char(' ') + terminal->command(QStringLiteral("waiting"));
            return counts;
        };
        QVERIFY2(PeerNetwork::waitUntil(
                     [&] {
                         return std::all_of(terminals.cbegin(), terminals.cend(), [](Terminal *terminal) {
                             return terminal->command(QStringLiteral("waiting")) == QLatin1String("waiting 0");
                         });
                     },
                     20000),
                 qPrintable(waitingEverywhere().join(QLatin1String(", "))));
        const QStringList sent = absence.accepted(sentStatuses(office.emulator()));
        const QStringList taken = takenStatuses(recordFile);
        qInfo("the back office was away in %d of %d rounds; %d sync exchanges with %lld order rows were refused then",
              awayRounds, rounds, absence.refusedExchanges(), absence.refused());
        qInfo("back office: %lld order rows sent (%d by the terminals' own cycles before quiet), %lld of them sent "
              "again (a change taken on by two masters in turn), %lld taken; %d changes, %lld ms in all",
              sent.size(), sentBefore, repeated(sent).size(), taken.size(), made, wall.elapsed());
        for (const QString &last : std::as_const(lastSet))
            QVERIFY2(taken.contains(last), qPrintable(last));
        QVERIFY2(repeated(taken).isEmpty(), qPrintable(repeated(taken).join(' ')));
    }
};

KV_TEST_MAIN(TestPeerCatchUp)
#include "tst_peercatchup.moc"
