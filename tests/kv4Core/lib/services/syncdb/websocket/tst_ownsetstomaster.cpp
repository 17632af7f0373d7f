// This terminal's own rows on their way to the master, over a terminal
// core's journal and a link that records what it is asked to send: every move the road
// makes, checked against the stored `is_sync` and the rows on a road in memory.

#include "appcore/appenv.h"
#include "futurewait.h"
#include "models/syncmodel/syncmodel.h"
#include "repos/syncrepo.h"
#include "services/syncdb/websocket/ownsetstomaster.h"
#include "testcaseregistry.h"
#include "testappcore.h"
#include "waituntil.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <functional>

namespace {

const QString Order = QStringLiteral("order");
const QString KitchenStep = QStringLiteral("receipt_item_status_at");

// The link of a terminal that follows `master` among `linked` peers; it sends
// nothing anywhere, it keeps what it was asked to send.
struct RecordingLink
{
    QString master = QStringLiteral("T1");
    bool isMaster = false;
    QSet<QString> linked{QStringLiteral("T1"), QStringLiteral("T2")};
    struct Sent
    {
        QString to;
        QString requestId;
        QStringList uuids;
    };
    QList<Sent> sent;
    QList<QList<Sync>> broadcast;
    int serial = 0;

    OwnSetsToMaster::Link link()
    {
        OwnSetsToMaster::Link link;
        link.master = [this] { return isMaster ? QString() : master; };
        link.isMaster = [this] { return isMaster; };
        link.linked = [this](const QString &id) { return linked.contains(id); };
        link.ownSet = [this](const QList<Sync> &rows) {
            QJsonArray uuids;
            for (const Sync &row : rows)
                uuids << row.uuid;
            return QJsonObject{{"request_id", QStringLiteral("r%1").arg(++serial)}, {"uuids", uuids}};
        };
        link.send = [this](const QJsonObject &message, const QString &to) {
            QStringList uuids;
            for (const QJsonValue &uuid : message.value("uuids").toArray())
                uuids << uuid.toString();
            sent << Sent{to, message.value("request_id").toString(), uuids};
        };
        link.broadcast = [this](const QList<Sync> &rows) { broadcast << rows; };
        return link;
    }

    // The last set sent to `to` carrying the row `uuid`; empty when none.
    QString lastSetWith(const QString &uuid, const QString &to) const
    {
        for (auto it = sent.crbegin(); it != sent.crend(); ++it) {
            if (it->to == to && it->uuids.contains(uuid))
                return it->requestId;
        }
        return {};
    }
    int setsWith(const QString &uuid) const
    {
        return int(
            std::count_if(sent.cbegin(), sent.cend(), [&](const Sent &set) { return set.uuids.contains(uuid); }));
    }
};

// A terminal core's journal and the road of its own rows over the recording link.
struct Road
{
    TestAppCore core;
    SyncModel &journal = core.env().syncModel;
    RecordingLink link;
    std::unique_ptr<OwnSetsToMaster> sets = std::make_unique<OwnSetsToMaster>(&journal, link.link());

    // A row of `table` written to the journal and announced to the road.
    Sync journalled(const QString &uuid, const QString &table = Order, bool sendEnabled = true)
    {
        Sync row;
        row.uuid = uuid;
        row.entity_uuid = QStringLiteral("e-") + uuid;
        row.name = table;
        row.body = QJsonObject{{"uuid", row.entity_uuid}, {"updated_at", 1000}};
        row.updated_at = 1000;
        if (!failureText(journal.insert(QList<Sync>{row})).isEmpty())
            return {};
        sets->journalled({row}, sendEnabled);
        return row;
    }
    // The row's `is_sync` as the database file holds it.
    int stored(const QString &uuid) const
    {
        int isSync = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(core.path());
            QSqlQuery query(db);
            if (db.open() && query.prepare(QStringLiteral("SELECT is_sync FROM sync WHERE uuid = ?"))) {
                query.addBindValue(uuid);
                if (query.exec() && query.next())
                    isSync = query.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return isSync;
    }
    // Follows the link's master, once the backlog to it is done.
    bool follow()
    {
        sets->followMaster();
        return waitUntil([&] { return !sets->carrying(); });
    }
    // Waits until a set carrying `uuid` went to `to` (beyond `before` such sets); its request id.
    QString awaitSet(const QString &uuid, const QString &to, int before = 0)
    {
        waitUntil([&] { return link.setsWith(uuid) > before && !link.lastSetWith(uuid, to).isEmpty(); });
        return link.lastSetWith(uuid, to);
    }
    // The quiet period of the journalled `row` ends: a set carrying it went to the master.
    bool offered(const QString &uuid)
    {
        sets->flush();
        return !uuid.isEmpty() && !awaitSet(uuid, link.master).isEmpty();
    }
    bool offered(const Sync &row) { return offered(row.uuid); }
    // The master refuses the last set with `uuid`.
    bool refuse(const QString &uuid) { return sets->answered(link.lastSetWith(uuid, link.master), false); }
    // The master answers the last set with `uuid` and the road has moved it.
    bool answer(const QString &uuid, bool ok, int storedThen)
    {
        const QString requestId = link.lastSetWith(uuid, link.master);
        return !requestId.isEmpty() && sets->answered(requestId, ok) &&
               waitUntil([&] { return stored(uuid) == storedThen && journal.road().onTheirWay() == 0; });
    }
};

// One case of the table: what happens to the road, and where the row `a` is then.
struct Case
{
    const char *name;
    std::function<bool(Road &)> drive;
    int stored;
    int onTheirWay;
};

// Where the master's "ok" puts a row: kept until a download clears it, or
// done for a table whose rows no download returns.
int keptOrDone(const QString &table)
{
    return table == KitchenStep ? int(SyncRepo::Sent) : int(SyncRepo::Kept);
}

const QList<Case> Cases{
    {"journalled, offered, ok: kept",
     [](Road &road) {
         if (!road.follow())
             return false;
         road.journalled("a");
         if (road.journal.road().onTheirWay() != 1)
             return false;
         return road.offered("a") && road.answer("a", true, keptOrDone(Order));
     },
     SyncRepo::Kept, 0},
    {"a kitchen step the master stored is done: nothing could clear it",
     [](Road &road) {
         return road.follow() && road.offered(road.journalled("a", KitchenStep)) &&
                road.answer("a", true, keptOrDone(KitchenStep));
     },
     SyncRepo::Sent, 0},
    {"refused: unsent, carried again, then kept",
     [](Road &road) {
         if (!road.follow() || !road.offered(road.journalled("a")) || !road.refuse("a") ||
             road.stored("a") != SyncRepo::Unsent)
             return false;
         return !road.awaitSet("a", "T1", 1).isEmpty() && road.answer("a", true, SyncRepo::Kept);
     },
     SyncRepo::Kept, 0},
    {"link gone: off the road, carried by the next backlog",
     [](Road &road) {
         if (!road.follow() || !road.offered(road.journalled("a")))
             return false;
         road.sets->unanswerable();
         if (road.journal.road().onTheirWay() != 0 || road.stored("a") != SyncRepo::Unsent)
             return false;
         road.sets->relinked("T1");
         road.sets->followMaster();
         return !road.awaitSet("a", "T1", 1).isEmpty() && road.answer("a", true, SyncRepo::Kept);
     },
     SyncRepo::Kept, 0},
    {"kept, master changed: released and carried to the new one",
     [](Road &road) {
         if (!road.follow() || !road.offered(road.journalled("a")) || !road.answer("a", true, SyncRepo::Kept))
             return false;
         road.link.master = "T2";
         road.sets->followMaster();
         return !road.awaitSet("a", "T2").isEmpty() && road.answer("a", true, SyncRepo::Kept);
     },
     SyncRepo::Kept, 0},
    {"in a request of the exchange: carried again once that is over",
     [](Road &road) {
         const Sync a = road.journalled("a", Order, false);
         if (road.journal.road().take({a}, JournalRoad::Event::ExchangeTakes).size() != 1)
             return false;
         road.sets->followMaster();
         // The backlog met it on the exchange's road: nothing of it went.
         if (!waitUntil([&] { return !road.link.sent.isEmpty(); }) || road.link.setsWith("a") != 0)
             return false;
         road.journal.road().leave({"a"}, JournalRoad::Place::ToBackOffice);
         // The backlog ends with the empty set's answer, and looks again.
         if (!road.sets->answered(road.link.sent.constLast().requestId, true))
             return false;
         return !road.awaitSet("a", "T1").isEmpty() && road.answer("a", true, SyncRepo::Kept);
     },
     SyncRepo::Kept, 0},
    {"stop: every row back to unsent, nothing in memory",
     [](Road &road) {
         // In flight, refused and waiting to go again, waiting for the quiet period.
         if (!road.follow() || !road.offered(road.journalled("a")) || !road.offered(road.journalled("b")) ||
             !road.refuse("b"))
             return false;
         road.journalled("c");
         if (road.journal.road().onTheirWay() != 3)
             return false;
         road.sets->stop();
         return road.stored("b") == SyncRepo::Unsent && road.stored("c") == SyncRepo::Unsent;
     },
     SyncRepo::Unsent, 0},
    {"gone with rows on the road: nothing in memory",
     [](Road &road) {
         if (!road.follow() || !road.offered(road.journalled("a")) || !road.refuse("a"))
             return false;
         road.journalled("b");
         road.sets.reset();
         return true;
     },
     SyncRepo::Unsent, 0},
    {"master: broadcast to the peers, left to this terminal's exchange",
     [](Road &road) {
         road.link.isMaster = true;
         if (!road.follow())
             return false;
         road.journalled("a");
         road.sets->flush();
         return road.link.broadcast.size() == 1 && road.link.sent.isEmpty();
     },
     SyncRepo::Unsent, 0},
    {"sending off: the exchange's from the start",
     [](Road &road) {
         road.journalled("a", Order, false);
         return true;
     },
     SyncRepo::Unsent, 0},
};

} // namespace

class TestOwnSetsToMaster : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyMoveOfTheRoad_data()
    {
        QTest::addColumn<int>("index");
        for (qsizetype i = 0; i < Cases.size(); ++i)
            QTest::newRow(Cases.at(i).name) << int(i);
    }
    void everyMoveOfTheRoad()
    {
        QFETCH(int, index);
        const Case &which = Cases.at(index);
        Road road;
        QVERIFY(which.drive(road));
        QCOMPARE(road.stored("a"), which.stored);
        QCOMPARE(road.journal.road().onTheirWay(), which.onTheirWay);
    }
};

KV_TEST_GUILESS_MAIN(TestOwnSetsToMaster)
#include "tst_ownsetstomaster.moc"
