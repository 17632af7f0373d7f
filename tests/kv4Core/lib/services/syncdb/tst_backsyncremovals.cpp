#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "backofficefixture.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/kvapi/kvapi.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/recordbackoff.h"
#include "models/syncmodel/syncmodel.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "testappcore.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>
#include <QUuid>

// Removals and replacements against the back-office emulator: a removed
// record stays removed on both sides, whatever of it was held or on its way,
// and a local change the back office's newer row replaced is told to staff.
namespace {

const QString SyncDb = QStringLiteral("/v2/sync-db");
const QString Writeoffs = QStringLiteral("/v1/warehouse/writeoffs");

QVariant scalar(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query = AsyncSQLQuery::execSync(sql, false, binds);
    return query.next() ? query.value(0) : QVariant();
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString syncConfig()
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("enabled"), true},
                                                       {QStringLiteral("http_sync_ms"), 60000},
                                                       {QStringLiteral("http_sync_timeout_ms"), 5000},
                                                       {QStringLiteral("rows_to_sent"), 100}})
                                 .toJson(QJsonDocument::Compact));
}

// A whole core over a fresh point database, signed in to the emulator, its
// first synchronisation done; the cycle runs only when a test drives it.
struct Terminal
{
    Terminal() : app({{QStringLiteral("sync-config"), syncConfig()}})
    {
        office.signIn(*app.core().kvApi());
        sync().forceSyncAndWait();
    }
    ~Terminal()
    {
        sync().stop();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    BackOfficeFixture office;
    TestAppCore app;
    AppCore &core() { return app.core(); }
    BackSyncDBService &sync() { return *app.core().backSync(); }
    BackOfficeEmulator &emulator() { return office.emulator(); }
    SyncModel &journal() { return app.env().syncModel; }

    // A start of the cycle, which tries the held rows and calls again.
    void restart()
    {
        sync().stop();
        sync().run();
        sync().forceSyncAndWait();
        sync().forceSyncAndWait();
    }
    QString dispatch(const QString &flow, const QJsonObject &args) { return failureText(core().dispatch(flow, args)); }
};

// Whether any request the emulator received names `uuid` in its path or body.
bool anyRequestNames(BackOfficeEmulator &emulator, const QString &uuid)
{
    for (const HttpRequest &request : emulator.requests()) {
        if (request.path.contains(uuid) || request.body.contains(uuid.toUtf8()))
            return true;
    }
    return false;
}

// Whether a row or document with this uuid is among `objects`.
bool holdsUuid(const QList<QJsonObject> &objects, const QString &uuid)
{
    for (const QJsonObject &object : objects) {
        if (object.value(QLatin1String("uuid")).toString() == uuid)
            return true;
    }
    return false;
}

// A journal row as a flow writes it.
Sync journalRow(const QString &name, const QString &entity, const QJsonObject &body)
{
    Sync row;
    row.uuid = newUuid();
    row.entity_uuid = entity;
    row.name = name;
    row.body = body;
    row.updated_by = 101;
    row.updated_at = QDateTime::currentSecsSinceEpoch();
    return row;
}

// An order of the open shift on the terminal, "packaged", with one unpaid
// receipt, and the journal rows of both as the flows that made them wrote
// them; the rows are returned, the order's first.
QList<Sync> orderWithReceipt(const QString &order, const QString &receipt)
{
    const QString shift = scalar(QStringLiteral("SELECT uuid FROM shift LIMIT 1")).toString();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO `order` (uuid, shift_uuid, number, status, created_at, "
                                           "updated_at) VALUES (?, ?, '78', 'packaged', ?, ?)"),
                            false, {order, shift, now, now});
    AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO receipt (uuid, shift_uuid, order_uuid, type, is_paid, is_printed, "
                                           "created_at, updated_at) VALUES (?, ?, ?, 'full', 0, 0, ?, ?)"),
                            false, {receipt, shift, order, now, now});
    return {journalRow(QStringLiteral("order"), order,
                       {{"uuid", order}, {"shift_uuid", shift}, {"number", "78"}, {"status", "packaged"},
                        {"created_at", now}, {"updated_at", now}}),
            journalRow(QStringLiteral("receipt"), receipt,
                       {{"uuid", receipt}, {"shift_uuid", shift}, {"order_uuid", order}, {"type", "full"},
                        {"created_at", now}, {"updated_at", now}})};
}

// A change of a kitchen time of some item, as a flow journals it.
Sync otherChange()
{
    const QString uuid = newUuid();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return journalRow(QStringLiteral("receipt_item_status_at"), uuid,
                      {{"uuid", uuid}, {"receipt_item_uuid", newUuid()}, {"created_at", now}, {"updated_at", now}});
}

// The rows of both journals still to be delivered (unsent or held).
int rowsWaiting()
{
    return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM sync WHERE is_sync IN (0, 3)) + "
                                 "(SELECT COUNT(*) FROM http_sync WHERE is_sync IN (0, 3))"))
        .toInt();
}

// Whatever the pool and the main thread still have to do about the count is done.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace

class TestBackSyncRemovals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An order made here whose change the back office refused (held) or has
    // not been sent yet, removed outright: nothing of it is sent afterwards,
    // the cap lifted and the held rows retried, and the order stays removed on
    // the terminal and absent at the back office. A queued call about the
    // order (held too) goes with it.
    void aHardRemovedOrderStaysRemovedOnBothSides_data()
    {
        QTest::addColumn<bool>("heldFirst");
        QTest::addColumn<bool>("withCall");
        QTest::newRow("held row") << true << false;
        QTest::newRow("held row and held call") << true << true;
        QTest::newRow("unsent row") << false << false;
    }
    void aHardRemovedOrderStaysRemovedOnBothSides()
    {
        QFETCH(bool, heldFirst);
        QFETCH(bool, withCall);
        Terminal terminal;
        const QString shift = scalar(QStringLiteral("SELECT uuid FROM shift LIMIT 1")).toString();
        QVERIFY(!shift.isEmpty());
        const QString order = newUuid();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        AsyncSQLQuery::execSync(QStringLiteral("INSERT INTO `order` (uuid, shift_uuid, number, status, comment, "
                                               "created_at, updated_at) VALUES (?, ?, '77', 'packaged', ?, ?, ?)"),
                                false, {order, shift, QStringLiteral("к столу"), now, now});
        const QJsonObject fields{{"uuid", order},          {"shift_uuid", shift},  {"number", "77"},
                                 {"status", "packaged"},   {"created_at", now},    {"updated_at", now},
                                 {"comment", QString(30000, QLatin1Char('x'))}};
        awaitFuture(terminal.journal().insert({journalRow(QStringLiteral("order"), order, fields)}));
        if (withCall)
            awaitFuture(terminal.journal().insertHttpSyncs(
                {journalRow(QStringLiteral("orders"), order, {{"type_operation", "post"}, {"uuid", order}})}));
        terminal.emulator().setSyncDbCap(0, 20000);
        terminal.emulator().addCollectionFault(QStringLiteral("/v1/orders"),
                                               BackOfficeEmulator::Fault::reply(400, R"({"code": 17, "message": "no"})"));
        if (heldFirst) {
            terminal.sync().forceSyncAndWait();
            QVERIFY(waitUntil([] { return scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 3")).toInt() == 1; }));
            if (withCall)
                QVERIFY(waitUntil([] { return scalar(QStringLiteral("SELECT is_sync FROM http_sync")).toInt() == 3; }));
        }
        terminal.emulator().clearRequests();

        QCOMPARE(terminal.dispatch(QStringLiteral("hard_remove_order"), {{"order_uuid", order}}), QString());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE entity_uuid = ? AND is_sync IN (0, 3)"), {order}).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE entity_uuid = ?"), {order}).toInt(), 0);
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 0; }));

        terminal.emulator().setSyncDbCap(0, 0);
        terminal.emulator().clearFaults();
        terminal.restart();
        QVERIFY(!anyRequestNames(terminal.emulator(), order));
        QVERIFY(!holdsUuid(terminal.emulator().tenant().rows(QStringLiteral("order")), order));
        QVERIFY(terminal.emulator().tenant().resource(QStringLiteral("orders")).isEmpty());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid = ?"), {order}).toInt(), 0);
    }

    // A hard removal made while the exchange that carries the order's rows
    // waits for its answer: the answer, which holds the order as this
    // terminal sent it, does not bring it back, neither does the next
    // exchange (whose window covers it again); the count shown is the change
    // made meanwhile. The removal is told to no one, so the back office keeps
    // the order, and a change made there after the removal is taken.
    void aRemovalMadeDuringAnExchangeStays()
    {
        Terminal terminal;
        const QString order = newUuid();
        const QString receipt = newUuid();
        awaitFuture(terminal.journal().insert(orderWithReceipt(order, receipt)));
        terminal.emulator().clearRequests();
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::held());
        QFuture<void> exchange = terminal.sync().terminalSync(true);
        QVERIFY(waitUntil([&] { return !terminal.emulator().requests(SyncDb).isEmpty(); }, 15000));

        QCOMPARE(terminal.dispatch(QStringLiteral("hard_remove_order"), {{"order_uuid", order}}), QString());
        QVERIFY(!exchange.isFinished()); // the removal came before the answer
        awaitFuture(terminal.journal().insert({otherChange()}));
        QCOMPARE(terminal.emulator().answerHeld(), 1);
        QVERIFY(waitUntil([&] { return exchange.isFinished(); }));
        settle();

        QVERIFY(holdsUuid(terminal.emulator().tenant().rows(QStringLiteral("order")), order));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid = ?"), {order}).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM receipt WHERE uuid = ?"), {receipt}).toInt(), 0);
        QCOMPARE(rowsWaiting(), 1);
        QCOMPARE(terminal.journal().rowCount(), 1);

        terminal.sync().forceSyncAndWait();
        settle();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid = ?"), {order}).toInt(), 0);
        QCOMPARE(rowsWaiting(), 0);
        QCOMPARE(terminal.journal().rowCount(), 0);

        QJsonObject changed;
        for (const QJsonObject &stored : terminal.emulator().tenant().rows(QStringLiteral("order")))
            if (stored.value("uuid").toString() == order)
                changed = stored;
        changed.insert("status", "ready");
        changed.insert("updated_at", QDateTime::currentSecsSinceEpoch() + 5);
        QVERIFY(terminal.emulator().tenant().upsertRow(QStringLiteral("order"), changed,
                                                       QDateTime::currentSecsSinceEpoch()));
        terminal.sync().forceSyncAndWait();
        QCOMPARE(scalar(QStringLiteral("SELECT status FROM `order` WHERE uuid = ?"), {order}).toString(),
                 QStringLiteral("ready"));
    }

    // Every path that marks, holds, deletes or adds journal rows, each made
    // while an exchange carrying five rows waits for its answer: afterwards
    // the rows waiting are what the test's own steps leave, and the count
    // shown is exactly that.
    void theCountShownIsTheRowsWaiting_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path : {"exchange", "change added", "peer's confirmation", "hard removal", "hold",
                                 "rotation", "queued calls dropped", "change the reply replaces"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void theCountShownIsTheRowsWaiting()
    {
        QFETCH(QString, path);
        Terminal terminal;
        const QString order = newUuid();
        QList<Sync> carried = orderWithReceipt(order, newUuid());
        carried << otherChange() << otherChange() << otherChange();
        awaitFuture(terminal.journal().insert(carried));
        const QString document = newUuid();
        if (path == QLatin1String("queued calls dropped")) {
            awaitFuture(terminal.journal().insertHttpSyncs(
                {journalRow(QStringLiteral("warehouse_writeoff"), document, {{"type_operation", "post"}, {"uuid", document}}),
                 journalRow(QStringLiteral("warehouse_writeoff"), document,
                            {{"type_operation", "patch"}, {"uuid", document}})}));
        }
        settle();
        QCOMPARE(terminal.journal().rowCount(), rowsWaiting());
        terminal.emulator().clearRequests();
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::held());
        QFuture<void> exchange = terminal.sync().terminalSync(true);
        QVERIFY(waitUntil([&] { return !terminal.emulator().requests(SyncDb).isEmpty(); }, 15000));

        // The five rows carried are taken by the back office: what waits afterwards is what the path leaves.
        int expected = 0;
        if (path == QLatin1String("change added")) {
            awaitFuture(terminal.journal().insert({otherChange()}));
            expected = 1;
        } else if (path == QLatin1String("peer's confirmation")) {
            awaitFuture(terminal.journal().insert({otherChange(), otherChange()}));
            QList<QString> confirmed{QStringLiteral("not-a-row")};
            for (const Sync &row : std::as_const(carried))
                confirmed << row.uuid;
            awaitFuture(terminal.journal().synced(confirmed));
            expected = 2;
        } else if (path == QLatin1String("hard removal")) {
            QCOMPARE(terminal.dispatch(QStringLiteral("hard_remove_order"), {{"order_uuid", order}}), QString());
            awaitFuture(terminal.journal().insert({otherChange()}));
            expected = 1;
        } else if (path == QLatin1String("hold")) {
            const QList<Sync> more{otherChange(), otherChange()};
            awaitFuture(terminal.journal().insert(more));
            QVERIFY(awaitFuture(terminal.journal().hold(QStringLiteral("sync"), more.first().uuid)));
            expected = 2;
        } else if (path == QLatin1String("rotation")) {
            awaitFuture(terminal.journal().insert({otherChange()}));
            awaitFuture(terminal.journal().removeOldEntity(0));
            expected = 1;
        } else if (path == QLatin1String("queued calls dropped")) {
            awaitFuture(terminal.journal().removeHttpEntity(document));
        } else if (path == QLatin1String("change the reply replaces")) {
            const QString seeded = scalar(QStringLiteral("SELECT uuid FROM `order` WHERE uuid <> ? ORDER BY uuid LIMIT 1"),
                                          {order}).toString();
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            awaitFuture(terminal.journal().insert(
                {journalRow(QStringLiteral("order"), seeded, {{"uuid", seeded}, {"comment", "здесь"}, {"updated_at", now}})}));
            QJsonObject there;
            for (const QJsonObject &stored : terminal.emulator().tenant().rows(QStringLiteral("order")))
                if (stored.value("uuid").toString() == seeded)
                    there = stored;
            QVERIFY(!there.isEmpty());
            there.insert("comment", "там");
            there.insert("updated_at", now + 1);
            QVERIFY(terminal.emulator().tenant().upsertRow(QStringLiteral("order"), there, now));
        }
        QVERIFY(!exchange.isFinished()); // every path ran while the answer was awaited
        QCOMPARE(terminal.emulator().answerHeld(), 1);
        QVERIFY(waitUntil([&] { return exchange.isFinished(); }));
        settle();

        QCOMPARE(rowsWaiting(), expected);
        QCOMPARE(terminal.journal().rowCount(), expected);
    }

    // A warehouse document removed while its POST is on its way (answered
    // 500 ms late): the removal waits for the call, then queues the document's
    // deletion, addressed by its uuid; the back office ends without it. A
    // document whose calls never left is only dropped: nothing reaches the back office.
    void aDocumentRemovedWhileItsPostIsOnItsWayEndsDeleted()
    {
        Terminal terminal;
        const QString document = newUuid();
        const QJsonObject args{{"uuid", document}, {"number", "W-1"},
                               {"processed_at", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss")}};
        QCOMPARE(terminal.dispatch(QStringLiteral("save_warehouse_api_flow"),
                                   {{"tableName", "warehouse_writeoff"}, {"args", args}}),
                 QString());
        terminal.emulator().addCollectionFault(Writeoffs, BackOfficeEmulator::Fault::delay(500));
        QFuture<void> replay = terminal.sync().httpSync(true);
        QVERIFY(waitUntil([&] { return !terminal.emulator().requests(Writeoffs).isEmpty(); }, 15000));
        QFuture<FlowResult> removal = terminal.core().dispatch(
            QStringLiteral("remove_warehouse_api_flow"), {{"uuid", document}, {"id", 0}, {"tableName", "warehouse_writeoff"}});
        QCOMPARE(failureText(removal), QString());
        QVERIFY(replay.isFinished() || waitUntil([&] { return replay.isFinished(); }));
        QVERIFY(holdsUuid(terminal.emulator().tenant().resource(QStringLiteral("warehouse/writeoffs")), document));
        awaitFuture(terminal.sync().httpSync(true));

        QVERIFY(!holdsUuid(terminal.emulator().tenant().resource(QStringLiteral("warehouse/writeoffs")), document));
        const QList<HttpRequest> deletes = terminal.emulator().requests(Writeoffs + QLatin1Char('/') + document);
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.first().method, QByteArray("DELETE"));
        QCOMPARE(terminal.emulator().requests(Writeoffs).size(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE is_sync IN (0, 3)")).toInt(), 0);

        // Never sent: dropped, and nothing about it reaches the back office.
        const QString unsent = newUuid();
        QCOMPARE(terminal.dispatch(QStringLiteral("save_warehouse_api_flow"),
                                   {{"tableName", "warehouse_writeoff"},
                                    {"args", QJsonObject{{"uuid", unsent}, {"processed_at", args.value("processed_at")}}}}),
                 QString());
        QCOMPARE(terminal.dispatch(QStringLiteral("remove_warehouse_api_flow"),
                                   {{"uuid", unsent}, {"id", 0}, {"tableName", "warehouse_writeoff"}}),
                 QString());
        awaitFuture(terminal.sync().httpSync(true));
        QVERIFY(!anyRequestNames(terminal.emulator(), unsent));
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 0; }));
    }

    // A warehouse document whose POST left without an answer the terminal
    // waited for, then removed: stored by the back office and answered after
    // the time-out, or never taken at all, the removal sends its DELETE by
    // uuid, a 404 to it is done, and the back office ends without the
    // document with nothing left waiting or held here. A document whose POST
    // never left is only dropped: nothing about it reaches the back office.
    void aDocumentWhoseCallMayHaveArrivedIsDeletedWhenRemoved_data()
    {
        QTest::addColumn<QString>("post");
        QTest::addColumn<bool>("deleteSent");
        QTest::newRow("stored, answered after the time-out") << QStringLiteral("late") << true;
        QTest::newRow("not taken, no answer") << QStringLiteral("lost") << true;
        QTest::newRow("never sent") << QStringLiteral("none") << false;
    }
    void aDocumentWhoseCallMayHaveArrivedIsDeletedWhenRemoved()
    {
        QFETCH(QString, post);
        QFETCH(bool, deleteSent);
        Terminal terminal;
        qint64 later = 0; // the retry clock moved past the record's wait
        terminal.sync().setRetryClock([&later] { return QDeadlineTimer::current().deadline() / 1000 + later; });
        terminal.core().kvApi()->setRestTimeoutMs(400);
        const QString document = newUuid();
        const QJsonObject args{{"uuid", document}, {"number", "W-3"},
                               {"processed_at", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss")}};
        QCOMPARE(terminal.dispatch(QStringLiteral("save_warehouse_api_flow"),
                                   {{"tableName", "warehouse_writeoff"}, {"args", args}}),
                 QString());
        if (post != QLatin1String("none")) {
            terminal.emulator().addCollectionFault(Writeoffs, post == QLatin1String("late")
                                                                  ? BackOfficeEmulator::Fault::lateAnswer(1500)
                                                                  : BackOfficeEmulator::Fault::hang());
            awaitFuture(terminal.sync().httpSync(true));
            QCOMPARE(terminal.emulator().requests(Writeoffs).size(), 1);
            // The POST is still waiting here: no answer came.
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0 AND entity_uuid = ?"),
                            {document}).toInt(), 1);
        }
        QCOMPARE(holdsUuid(terminal.emulator().tenant().resource(QStringLiteral("warehouse/writeoffs")), document),
                 post == QLatin1String("late"));
        terminal.emulator().clearFaults();

        QCOMPARE(terminal.dispatch(QStringLiteral("remove_warehouse_api_flow"),
                                   {{"uuid", document}, {"id", 0}, {"tableName", "warehouse_writeoff"}}),
                 QString());
        later += RecordBackOff::MaxSeconds;
        awaitFuture(terminal.sync().httpSync(true));

        const QList<HttpRequest> deletes = terminal.emulator().requests(Writeoffs + QLatin1Char('/') + document);
        QCOMPARE(deletes.size(), deleteSent ? 1 : 0);
        if (deleteSent)
            QCOMPARE(deletes.first().method, QByteArray("DELETE"));
        else
            QVERIFY(!anyRequestNames(terminal.emulator(), document));
        QCOMPARE(terminal.emulator().requests(Writeoffs).size(), post == QLatin1String("none") ? 0 : 1);
        QVERIFY(!holdsUuid(terminal.emulator().tenant().resource(QStringLiteral("warehouse/writeoffs")), document));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE is_sync IN (0, 3)")).toInt(), 0);
        QVERIFY(waitUntil([&] { return terminal.journal().rowCount() == 0; }));
    }

    // A warehouse document sent, its sent call since purged by the journal's
    // rotation, then removed: its DELETE, addressed by its uuid, reaches the
    // back office, which ends without it. So does a document edited after
    // the purge and removed with its change still unsent.
    void aDocumentRemovedAfterItsSentCallsWerePurgedIsDeleted_data()
    {
        QTest::addColumn<bool>("editedAfterPurge");
        QTest::newRow("sent, purged") << false;
        QTest::newRow("sent, purged, edited") << true;
    }
    void aDocumentRemovedAfterItsSentCallsWerePurgedIsDeleted()
    {
        QFETCH(bool, editedAfterPurge);
        Terminal terminal;
        const QString document = newUuid();
        const QJsonObject args{{"uuid", document}, {"number", "W-2"},
                               {"processed_at", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss")}};
        QCOMPARE(terminal.dispatch(QStringLiteral("save_warehouse_api_flow"),
                                   {{"tableName", "warehouse_writeoff"}, {"args", args}}),
                 QString());
        awaitFuture(terminal.sync().httpSync(true));
        QVERIFY(holdsUuid(terminal.emulator().tenant().resource(QStringLiteral("warehouse/writeoffs")), document));
        awaitFuture(terminal.journal().removeOldEntity());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE entity_uuid = ?"), {document}).toInt(), 0);
        if (editedAfterPurge) {
            QJsonObject edited = args;
            edited.insert(QStringLiteral("number"), QStringLiteral("W-2a"));
            QCOMPARE(terminal.dispatch(QStringLiteral("save_warehouse_api_flow"),
                                       {{"tableName", "warehouse_writeoff"}, {"args", edited}}),
                     QString());
        }

        QCOMPARE(terminal.dispatch(QStringLiteral("remove_warehouse_api_flow"),
                                   {{"uuid", document}, {"id", 0}, {"tableName", "warehouse_writeoff"}}),
                 QString());
        awaitFuture(terminal.sync().httpSync(true));
        const QList<HttpRequest> deletes = terminal.emulator().requests(Writeoffs + QLatin1Char('/') + document);
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.first().method, QByteArray("DELETE"));
        QVERIFY(!holdsUuid(terminal.emulator().tenant().resource(QStringLiteral("warehouse/writeoffs")), document));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM http_sync WHERE is_sync IN (0, 3)")).toInt(), 0);
    }

    // A held change of an order (a comment too large for the back office)
    // replaced by a newer row of the back office: staff are told once which
    // order's change was replaced, the log keeps the comment, the held row is
    // never sent, and both sides end with the back office's version. A second
    // replacement of the same order soon after tells nothing new: the same
    // notice does not stack.
    void aReplacedHeldChangeIsToldOnce()
    {
        Terminal terminal;
        QSignalSpy shown(&terminal.core(), &AppCore::push);
        const QString order = scalar(QStringLiteral("SELECT uuid FROM `order` ORDER BY uuid LIMIT 1")).toString();
        const QString number = scalar(QStringLiteral("SELECT number FROM `order` WHERE uuid = ?"), {order}).toString();
        QVERIFY(!number.isEmpty());
        const QString comment = QString(60000, QLatin1Char('c'));
        const auto changeHere = [&](const QString &text) {
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            awaitFuture(terminal.journal().insert({journalRow(QStringLiteral("order"), order,
                                                              {{"uuid", order}, {"comment", text}, {"updated_at", now}})}));
            return now;
        };
        const auto replaceThere = [&](qint64 after, const QString &text) {
            QJsonObject row;
            for (const QJsonObject &stored : terminal.emulator().tenant().rows(QStringLiteral("order")))
                if (stored.value("uuid").toString() == order)
                    row = stored;
            row.insert("comment", text);
            row.insert("updated_at", after + 1);
            QVERIFY(terminal.emulator().tenant().upsertRow(QStringLiteral("order"), row,
                                                           QDateTime::currentSecsSinceEpoch()));
        };
        const QString notice = QStringLiteral("Изменение заказа №%1 заменено данными из облака").arg(number);
        const auto notices = [&] {
            int told = 0;
            for (const QList<QVariant> &push : std::as_const(shown))
                told += push.at(1).toString() == notice;
            return told;
        };

        terminal.emulator().setSyncDbCap(0, 20000);
        LogCapture log;
        const qint64 heldAt = changeHere(comment);
        terminal.sync().forceSyncAndWait();
        QVERIFY(waitUntil([] { return scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 3")).toInt() == 1; }));
        replaceThere(heldAt, QStringLiteral("из облака"));
        terminal.sync().forceSyncAndWait();
        QVERIFY(waitUntil([&] { return notices() == 1; }));
        QCOMPARE(scalar(QStringLiteral("SELECT comment FROM `order` WHERE uuid = ?"), {order}).toString(),
                 QStringLiteral("из облака"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 2 AND entity_uuid = ?"), {order}).toInt(), 1);
        const QList<LogCapture::Record> kept = log.matching(QStringLiteral("status=superseded-row table=\"order\""));
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().message.contains(comment));

        // Later cycles and a restart send nothing of it and tell nothing again.
        terminal.emulator().setSyncDbCap(0, 0);
        terminal.emulator().clearRequests();
        terminal.restart();
        QCOMPARE(notices(), 1);
        for (const HttpRequest &request : terminal.emulator().requests(SyncDb))
            QVERIFY(!request.body.contains(comment.left(100).toUtf8()));
        QCOMPARE(scalar(QStringLiteral("SELECT comment FROM `order` WHERE uuid = ?"), {order}).toString(),
                 QStringLiteral("из облака"));

        // The same order replaced again before the notice has gone stale: told
        // by the service, not shown twice.
        QSignalSpy told(&terminal.sync(), &IService::push);
        terminal.emulator().clearRequests();
        terminal.emulator().addFault(SyncDb, BackOfficeEmulator::Fault::held());
        QFuture<void> exchange = terminal.sync().terminalSync(true);
        QVERIFY(waitUntil([&] { return terminal.emulator().requests(SyncDb).size() > 0; }));
        const qint64 unsentAt = changeHere(QStringLiteral("ещё раз"));
        replaceThere(unsentAt, QStringLiteral("из облака снова"));
        QCOMPARE(terminal.emulator().answerHeld(), 1);
        QVERIFY(waitUntil([&] { return exchange.isFinished(); }));
        QVERIFY(waitUntil([&] { return told.size() == 1; }));
        QCOMPARE(told.first().at(1).toString(), notice);
        QTest::qWait(50); // a negative check: the core does not show it again
        QCOMPARE(notices(), 1);
    }
};

KV_TEST_MAIN(TestBackSyncRemovals)
#include "tst_backsyncremovals.moc"
