// The road of a change journal row: the rule as a table of every place and
// event, the two roads in memory never carrying one row at once, the master
// the kept rows are owed to, and every stored statement that moves a row
// walked against the rule over rows in every stored state (a kept row
// cleared by a download: tst_tablesupdater).

#include "futurewait.h"
#include "models/syncmodel/syncmodel.h"
#include "repos/syncrepo.h"
#include "services/syncdb/shared/journalroad.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

namespace {

using Place = JournalRoad::Place;
using Event = JournalRoad::Event;

const QList<Place> AllPlaces{Place::Unsent,       Place::ToBackOffice, Place::ToMaster,  Place::Kept,
                             Place::PeerKept,     Place::Held,         Place::AtBackOffice, Place::Superseded};
const QList<Event> AllEvents{Event::ExchangeTakes,  Event::BackOfficeTook, Event::BackOfficeRefused,
                             Event::ExchangeEnded,  Event::OfferedToMaster, Event::MasterStored,
                             Event::MasterRefused,  Event::KeeperGone,      Event::BecameMaster,
                             Event::BackOfficeHolds, Event::Replaced,       Event::TakenFromPeer};

struct Move
{
    Place from;
    Event event;
    // The table's rows come back in the back office's downloads.
    bool returned;
    Place to;
};

// The whole rule, written out: every move not listed leaves the row where it is.
const QList<Move> Moves{
    {Place::Unsent, Event::ExchangeTakes, true, Place::ToBackOffice},
    {Place::Unsent, Event::ExchangeTakes, false, Place::ToBackOffice},
    {Place::Unsent, Event::OfferedToMaster, true, Place::ToMaster},
    {Place::Unsent, Event::OfferedToMaster, false, Place::ToMaster},
    {Place::Unsent, Event::TakenFromPeer, true, Place::PeerKept},
    // Nothing here could ever clear it: the master that relayed it owns it.
    {Place::Unsent, Event::TakenFromPeer, false, Place::AtBackOffice},
    {Place::Unsent, Event::Replaced, true, Place::Superseded},
    {Place::Unsent, Event::Replaced, false, Place::Superseded},
    {Place::Held, Event::ExchangeTakes, true, Place::ToBackOffice},
    {Place::Held, Event::ExchangeTakes, false, Place::ToBackOffice},
    {Place::Held, Event::Replaced, true, Place::Superseded},
    {Place::Held, Event::Replaced, false, Place::Superseded},
    {Place::ToBackOffice, Event::BackOfficeTook, true, Place::AtBackOffice},
    {Place::ToBackOffice, Event::BackOfficeTook, false, Place::AtBackOffice},
    {Place::ToBackOffice, Event::BackOfficeRefused, true, Place::Held},
    {Place::ToBackOffice, Event::BackOfficeRefused, false, Place::Held},
    {Place::ToBackOffice, Event::ExchangeEnded, true, Place::Unsent},
    {Place::ToBackOffice, Event::ExchangeEnded, false, Place::Unsent},
    {Place::ToBackOffice, Event::Replaced, true, Place::Superseded},
    {Place::ToBackOffice, Event::Replaced, false, Place::Superseded},
    {Place::ToMaster, Event::OfferedToMaster, true, Place::ToMaster},
    {Place::ToMaster, Event::OfferedToMaster, false, Place::ToMaster},
    {Place::ToMaster, Event::MasterStored, true, Place::Kept},
    {Place::ToMaster, Event::MasterStored, false, Place::AtBackOffice},
    {Place::ToMaster, Event::MasterRefused, true, Place::Unsent},
    {Place::ToMaster, Event::MasterRefused, false, Place::Unsent},
    {Place::ToMaster, Event::Replaced, true, Place::Superseded},
    {Place::ToMaster, Event::Replaced, false, Place::Superseded},
    {Place::Kept, Event::BackOfficeHolds, true, Place::AtBackOffice},
    {Place::Kept, Event::BackOfficeHolds, false, Place::AtBackOffice},
    {Place::Kept, Event::KeeperGone, true, Place::Unsent},
    {Place::Kept, Event::KeeperGone, false, Place::Unsent},
    {Place::Kept, Event::BecameMaster, true, Place::Unsent},
    {Place::Kept, Event::BecameMaster, false, Place::Unsent},
    // Another terminal's change stays owed by the master of the point while
    // this terminal only follows one: its author carries its own copy.
    {Place::PeerKept, Event::BackOfficeHolds, true, Place::AtBackOffice},
    {Place::PeerKept, Event::BackOfficeHolds, false, Place::AtBackOffice},
    {Place::PeerKept, Event::BecameMaster, true, Place::Unsent},
    {Place::PeerKept, Event::BecameMaster, false, Place::Unsent},
};

std::optional<Place> listed(Place from, Event event, bool returned)
{
    for (const Move &move : Moves) {
        if (move.from == from && move.event == event && move.returned == returned)
            return move.to;
    }
    return std::nullopt;
}

Sync row(const QString &uuid, const QString &table = QStringLiteral("order"))
{
    Sync sync;
    sync.uuid = uuid;
    sync.entity_uuid = QStringLiteral("e-") + uuid;
    sync.name = table;
    sync.body = QJsonObject{{"uuid", sync.entity_uuid}, {"updated_at", 1000}};
    sync.updated_at = 1000;
    return sync;
}

QStringList uuidsOf(const QList<Sync> &rows)
{
    QStringList uuids;
    for (const Sync &sync : rows)
        uuids << sync.uuid;
    return uuids;
}

// The `is_sync` values rows are stored in, and a row in each for a table the
// back office returns and one it never does.
const QList<int> StoredStates{SyncRepo::Unsent, SyncRepo::Sent,    SyncRepo::Superseded,
                               SyncRepo::Held,   SyncRepo::Kept,    SyncRepo::PeerKept};
const QStringList WalkedTables{QStringLiteral("order"), QStringLiteral("receipt_item_status_at")};

} // namespace

class TestJournalRoad : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    int stateOf(const QString &uuid) const
    {
        return m_db->scalar(QStringLiteral("SELECT is_sync FROM sync WHERE uuid = ?"), {uuid}).toInt();
    }

    // A row in every stored state for every walked table; uuid "<table>-<state>".
    QStringList storeEveryState()
    {
        QStringList uuids;
        for (const QString &table : WalkedTables) {
            for (int state : StoredStates) {
                const QString uuid = QStringLiteral("%1-%2").arg(table).arg(state);
                m_db->scalar(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, "
                                            "updated_at) VALUES (?, ?, ?, '{}', ?, 0, 1000)"),
                             {uuid, QStringLiteral("e-") + uuid, table, state});
                uuids << uuid;
            }
        }
        return uuids;
    }

    // Every row of the walk where the rule puts it from `storedFrom` (the
    // place a waiting row is on while the event happens) on `event`; the rows
    // the statement may not touch stay.
    void expectWalked(const QStringList &uuids, Event event, const QHash<int, Place> &storedFrom)
    {
        for (const QString &uuid : uuids) {
            const QString table = uuid.section(QLatin1Char('-'), 0, -2);
            const int before = uuid.section(QLatin1Char('-'), -1).toInt();
            int expected = before;
            if (storedFrom.contains(before)) {
                if (const std::optional<Place> to = listed(storedFrom.value(before), event, JournalRoad::returned(table)))
                    expected = JournalRoad::stored(*to);
            }
            QVERIFY2(stateOf(uuid) == expected,
                     qPrintable(QStringLiteral("%1: %2, expected %3").arg(uuid).arg(stateOf(uuid)).arg(expected)));
        }
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
    }
    void cleanup() { m_db.reset(); }

    // Every place, event and kind of table: the rule moves a row exactly as the table above says.
    void theRuleIsTheTable()
    {
        int moves = 0;
        for (Place from : AllPlaces) {
            for (Event event : AllEvents) {
                for (bool returned : {true, false}) {
                    const std::optional<Place> to = JournalRoad::next(from, event, returned);
                    const std::optional<Place> expected = listed(from, event, returned);
                    QVERIFY2(to == expected, qPrintable(QStringLiteral("from %1 on %2 (returned %3)")
                                                            .arg(int(from))
                                                            .arg(int(event))
                                                            .arg(returned)));
                    moves += to ? 1 : 0;
                }
            }
        }
        QCOMPARE(moves, int(Moves.size()));
        // Done and replaced rows never move again; nothing leads to a road in memory but a take.
        for (Event event : AllEvents) {
            QVERIFY(!JournalRoad::next(Place::AtBackOffice, event, true));
            QVERIFY(!JournalRoad::next(Place::Superseded, event, true));
        }
    }

    // Which tables may keep rows: only those a download returns.
    void onlyReturnedTablesKeep()
    {
        QVERIFY(JournalRoad::returned(QStringLiteral("order")));
        QVERIFY(JournalRoad::returned(QStringLiteral("shift")));
        QVERIFY(!JournalRoad::returned(QStringLiteral("receipt_item_status_at")));
    }

    // A row is on one road at a time: what the exchange took the master is
    // not offered, and the other way round, until it leaves that road; a row
    // queued for the master may be sent to it again. Leaving one road never
    // takes a row off the other.
    void aRowIsOnOneRoadAtATime_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QStringList>("secondTakes");
        QTest::newRow("exchange, then master")
            << int(Event::ExchangeTakes) << int(Event::OfferedToMaster) << QStringList{"c"};
        QTest::newRow("master, then exchange")
            << int(Event::OfferedToMaster) << int(Event::ExchangeTakes) << QStringList{"c"};
        QTest::newRow("exchange twice") << int(Event::ExchangeTakes) << int(Event::ExchangeTakes) << QStringList{"c"};
        QTest::newRow("master twice")
            << int(Event::OfferedToMaster) << int(Event::OfferedToMaster) << QStringList{"a", "b", "c"};
    }
    void aRowIsOnOneRoadAtATime()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QStringList, secondTakes);
        const Place firstRoad = Event(first) == Event::ExchangeTakes ? Place::ToBackOffice : Place::ToMaster;
        const Place otherRoad = firstRoad == Place::ToMaster ? Place::ToBackOffice : Place::ToMaster;
        JournalRoad road;
        const QList<Sync> rows{row("a"), row("b"), row("c")};
        QCOMPARE(uuidsOf(road.take(rows.mid(0, 2), Event(first))), (QStringList{"a", "b"}));
        QCOMPARE(uuidsOf(road.take(rows, Event(second))), secondTakes);
        QCOMPARE(road.onTheirWay(), 3);
        // Leaving the other road frees nothing of this one.
        road.leave({"a", "b"}, otherRoad);
        QCOMPARE(road.onTheirWay(), 3);
        road.leave({"a"}, firstRoad);
        QVERIFY(uuidsOf(road.take(rows, Event(second))).contains("a"));
        road.leave({"a", "b", "c"}, Place::ToBackOffice);
        road.leave({"a", "b", "c"}, Place::ToMaster);
        QCOMPARE(road.onTheirWay(), 0);
        QCOMPARE(uuidsOf(road.take(rows, Event(first))), (QStringList{"a", "b", "c"}));
    }

    // The kept rows are owed to the master that stored them: following
    // another one, or becoming master after one was known, releases this
    // terminal's own ("gone"; the others' wait for MasterDuty's pause); at a
    // start the master is unknown, and the first other master releases them.
    void keptRowsFollowTheirMaster_data()
    {
        QTest::addColumn<QStringList>("followed");
        QTest::addColumn<QStringList>("released");
        QTest::newRow("the same master throughout") << QStringList{"T1", "T1", "T1"} << QStringList{"gone", "", ""};
        QTest::newRow("master alone at start, then T1") << QStringList{"", "", "T1"} << QStringList{"", "", "gone"};
        QTest::newRow("T1 dies, T2 becomes master") << QStringList{"T1", "T2", "T2"} << QStringList{"gone", "gone", ""};
        QTest::newRow("T1 dies, this one becomes master") << QStringList{"T1", ""} << QStringList{"gone", "gone"};
        QTest::newRow("back to the same after another")
            << QStringList{"T1", "T2", "T1"} << QStringList{"gone", "gone", "gone"};
        QTest::newRow("master, then T1 takes over") << QStringList{"T1", "", "T1"} << QStringList{"gone", "gone", "gone"};
    }
    void keptRowsFollowTheirMaster()
    {
        QFETCH(QStringList, followed);
        QFETCH(QStringList, released);
        const QHash<QString, std::optional<Event>> events{{"", std::nullopt}, {"gone", Event::KeeperGone}};
        JournalRoad road;
        for (qsizetype i = 0; i < followed.size(); ++i)
            QVERIFY2(road.follow(followed.at(i)) == events.value(released.at(i)),
                     qPrintable(QStringLiteral("step %1").arg(i)));
    }

    // Every statement that moves a stored row, over a row in every stored
    // state of a table the back office returns and one it never does.
    void theMasterStoringMovesRowsByTheRule()
    {
        const QStringList uuids = storeEveryState();
        QVERIFY(failureText(SyncRepo::keep(uuids)).isEmpty());
        // A waiting row (unsent or held) is on the road to the master when it answers.
        expectWalked(uuids, Event::MasterStored, {{SyncRepo::Unsent, Place::ToMaster}, {SyncRepo::Held, Place::ToMaster}});
    }

    void theBackOfficeTakingMovesRowsByTheRule()
    {
        const QStringList uuids = storeEveryState();
        QVERIFY(failureText(SyncRepo::synced(uuids)).isEmpty());
        expectWalked(uuids, Event::BackOfficeTook,
                     {{SyncRepo::Unsent, Place::ToBackOffice}, {SyncRepo::Held, Place::ToBackOffice}});
    }

    // A row refused for its size is held once: a held row refused again stays as it is.
    void theBackOfficeRefusingMovesRowsByTheRule()
    {
        const QStringList uuids = storeEveryState();
        for (const QString &uuid : uuids)
            awaitFuture(SyncRepo::hold(QStringLiteral("sync"), uuid));
        expectWalked(uuids, Event::BackOfficeRefused, {{SyncRepo::Unsent, Place::ToBackOffice}});
    }

    void aKeeperGoneMovesRowsByTheRule_data()
    {
        QTest::addColumn<int>("event");
        QTest::newRow("another master") << int(Event::KeeperGone);
        QTest::newRow("this one master") << int(Event::BecameMaster);
    }
    void aKeeperGoneMovesRowsByTheRule()
    {
        QFETCH(int, event);
        const QStringList uuids = storeEveryState();
        int moved = 0;
        for (const QString &uuid : uuids) {
            const Place from = JournalRoad::place(stateOf(uuid));
            moved += listed(from, Event(event), JournalRoad::returned(uuid.section(QLatin1Char('-'), 0, -2))) ? 1 : 0;
        }
        QCOMPARE(awaitFuture(SyncRepo::releaseKept(100, JournalRoad::releasedBy(Event(event)))), moved);
        expectWalked(uuids, Event(event), {{SyncRepo::Kept, Place::Kept}, {SyncRepo::PeerKept, Place::PeerKept}});
    }

    void rowsFromPeersArePlacedByTheRule()
    {
        QList<Sync> rows;
        for (const QString &table : WalkedTables)
            rows << row(QStringLiteral("peer-") + table, table);
        QVERIFY(failureText(SyncRepo::insertKept(rows)).isEmpty());
        for (const Sync &sync : rows)
            QCOMPARE(stateOf(sync.uuid),
                     JournalRoad::stored(*listed(Place::Unsent, Event::TakenFromPeer, JournalRoad::returned(sync.name))));
    }

    // Rows kept before this rule for a table no download returns are done
    // with at the next purge; every other kept row stays.
    void thePurgeEndsKeptRowsNothingCanClear()
    {
        storeEveryState();
        SyncModel model;
        QVERIFY(failureText(model.removeOldEntity(0)).isEmpty());
        QCOMPARE(stateOf(QStringLiteral("receipt_item_status_at-4")), int(SyncRepo::Sent));
        QCOMPARE(stateOf(QStringLiteral("receipt_item_status_at-5")), int(SyncRepo::Sent));
        QCOMPARE(stateOf(QStringLiteral("order-4")), int(SyncRepo::Kept));
        QCOMPARE(stateOf(QStringLiteral("order-5")), int(SyncRepo::PeerKept));
        QCOMPARE(stateOf(QStringLiteral("receipt_item_status_at-0")), int(SyncRepo::Unsent));
    }
};

KV_TEST_GUILESS_MAIN(TestJournalRoad)
#include "tst_journalroad.moc"
