/*
 * Feeds raw message strings to a WebSocketIOHandler and checks what it stores in the database,
 * which signals it raises and which JSON it sends back. Before a test runs, init() builds terminal
 * T1, a handler over it and a spy on sendJson. Requests are made up as coming from pk-T2 and
 * passed to handleIncoming(), and sentResponse() then takes the reply out of the spy. The spy is
 * shared within a test, so one answer has to be taken before the next request is sent. Whatever
 * the handler needs in order to answer, such as a journal, a flow runner or a noted request id,
 * has to be in place before the message goes in.
 */
#include "appcore/appenv.h"
#include "services/syncdb/shared/refusaltally.h"
#include "futurewait.h"
#include "logcapture.h"
#include "peermessages.h"
#include "peerterminal.h"
#include "entities/order.h"
#include "repos/entityrepo.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/websocket/websocketiohandler.h"
#include "shared/textexception.h"
#include "shared/threadconnectionregistry.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

using PeerMessages::text;

// Builds a request from pk-T2 with the id "req-1", so two calls within one test carry the same id
// unless extra says otherwise. Tests rely on this when they repeat a request.
QJsonObject request(const QString &cmd, const QJsonObject &extra = {})
{
    QJsonObject message{{"type", "request"}, {"cmd", cmd}, {"request_id", "req-1"}, {"from", "pk-T2"}};
    // insert() replaces a key that is already there, so extra can override the defaults as well as
    // add to them: {"request_id", "req-2"} turns "req-1" into "req-2".
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        message.insert(it.key(), it.value());
    return message;
}

// Fixes the two terminal keys, so a test varies only the command, the request id, the status and
// the payload.
QJsonObject response(const QString &cmd, const QString &requestId, const QString &status,
                     const QJsonObject &payload = {})
{
    return PeerMessages::response(cmd, requestId, status, "pk-T1", "pk-T2", payload);
}

// The JSON form of the hall row with id 5. One test expects it in an answer after inserting the
// row by SQL, another feeds it in as an answer and reads the name back, so both directions are
// held to the same format.
const QJsonObject HallRow = PeerMessages::hallRow();

} // namespace

// The meaning of the messages of other terminals, over a migrated point database.
class TestWebSocketIOHandler : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PeerTerminal> m_terminal;
    // Not owned: it points into m_terminal and is valid only from init() to cleanup().
    AppEnv *m_env = nullptr;
    std::unique_ptr<WebSocketIOHandler> m_handler;
    std::unique_ptr<QSignalSpy> m_sent;

    // The one response the handler sent, after the event loop turned.
    QJsonObject sentResponse()
    {
        // Waits only when nothing has come yet. wait() returns on the next emission, so calling it
        // after the answer had already arrived would block for the full five seconds.
        if (m_sent->isEmpty())
            m_sent->wait(5000);
        // No answer in time and more than one answer both give an empty object. The caller's check
        // of "status" then fails, because it reads an empty string.
        if (m_sent->size() != 1)
            return {};
        // Taking the entry out leaves the spy empty, so the same test can send another request and
        // call this again.
        return m_sent->takeFirst().at(0).toJsonObject();
    }

    // Also runs INSERT and DROP statements, whose result the callers ignore. Values go in as
    // binds, in the order of the question marks.
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) { return m_terminal->db().scalar(sql, binds); }

private Q_SLOTS:
    // Every refusal of a terminal's message is logged at once here, each test on its own.
    void initTestCase() { RefusalTally::memberMessages().setWindows(0, 0); }

    // Qt Test calls this before every test function and again for each data row, so rows of one
    // table do not share a handler or its remembered request ids.
    void init()
    {
        // The order matters: the handler is built from the terminal's environment and logic, and
        // the spy needs the handler to connect to.
        m_terminal = std::make_unique<PeerTerminal>(QStringLiteral("T1"));
        m_env = &m_terminal->env();
        m_handler = std::make_unique<WebSocketIOHandler>(m_env, m_terminal->logic());
        m_sent = std::make_unique<QSignalSpy>(m_handler.get(), &WebSocketIOHandler::sendJson);
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(): the spy watches the handler, and the handler
        // was given pointers into the terminal.
        m_sent.reset();
        m_handler.reset();
        m_terminal.reset();
    }

    // An empty signal column means that neither syncFinished nor flowResult may be raised. An
    // empty requestId means that responseReceived must stay silent, and the ok column is then not
    // compared.
    void incomingMessagesRaiseTheirSignal_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("requestId");
        QTest::addColumn<bool>("ok");
        QTest::newRow("not JSON") << "{oops"
                                  << ""
                                  << "" << false;
        QTest::newRow("an array") << "[1,2]"
                                  << ""
                                  << "" << false;
        // The sender is replaced by pk-T1, the terminal's own key. A terminal that hears its own
        // request must neither act on it nor answer it.
        QJsonObject own = request("sync");
        own.insert("from", "pk-T1");
        QTest::newRow("own sync request") << text(own) << ""
                                          << "" << false;
        QTest::newRow("heartbeat") << text(request("heartbeat")) << ""
                                   << "" << false;
        QTest::newRow("handshake") << text({{"type", "handshake"}, {"from", "pk-T2"}, {"role", "client"}}) << ""
                                   << "" << false;
        QTest::newRow("unknown type") << text({{"type", "gossip"}, {"from", "pk-T2"}}) << ""
                                      << "" << false;
        QTest::newRow("sync ok") << text(response("sync", "r-1", "ok")) << "syncFinished"
                                 << "r-1" << true;
        QTest::newRow("sync error") << text(response("sync", "r-2", "error")) << "syncFinished"
                                    << "r-2" << false;
        // Only the exact status "ok" counts as success. An unknown word such as "fine" still ends
        // the sync, but is reported as false, just as "error" is.
        QTest::newRow("sync odd status") << text(response("sync", "r-3", "fine")) << "syncFinished"
                                         << "r-3" << false;
        // Only the answer to a change set confirms one: an "ok" to another
        // command confirms nothing, whatever its request id.
        QTest::newRow("runFlow") << text(response("runFlow", "r-4", "ok")) << "flowResult"
                                 << "" << true;
        QTest::newRow("heartbeat response") << text(response("heartbeat", "r-5", "ok")) << ""
                                            << "" << true;
    }
    void incomingMessagesRaiseTheirSignal()
    {
        QFETCH(QString, message);
        QFETCH(QString, signal);
        QFETCH(QString, requestId);
        QFETCH(bool, ok);
        QSignalSpy responses(m_handler.get(), &WebSocketIOHandler::responseReceived);
        QSignalSpy finished(m_handler.get(), &WebSocketIOHandler::syncFinished);
        QSignalSpy results(m_handler.get(), &WebSocketIOHandler::flowResult);
        QSignalSpy syncs(m_handler.get(), &WebSocketIOHandler::syncRequested);
        QSignalSpy flows(m_handler.get(), &WebSocketIOHandler::proccessFlow);
        QSignalSpy inits(m_handler.get(), &WebSocketIOHandler::initDbRequested);
        // The future has to be finished on return, so the counts below can be read at once without
        // turning the event loop.
        QVERIFY(m_handler->handleIncoming(message).isFinished());
        QCOMPARE(syncs.size() + flows.size() + inits.size(), 0);
        QCOMPARE(finished.size(), signal == "syncFinished" ? 1 : 0);
        QCOMPARE(results.size(), signal == "flowResult" ? 1 : 0);
        QCOMPARE(responses.size(), requestId.isEmpty() ? 0 : 1);
        // A spy entry is the list of the signal's arguments, so one comparison covers both the id
        // and the flag, for example {"r-2", false} for the "sync error" row.
        if (!requestId.isEmpty())
            QCOMPARE(responses.first(), (QVariantList{requestId, ok}));
        QCOMPARE(m_sent->size(), 0);
    }

    void anInitDbRequestIsAnsweredWithTheRowsOfTheKnownTables()
    {
        scalar("INSERT INTO hall (id, uuid, name, created_at, updated_at, deleted_at) VALUES (5, NULL, 'Веранда', 100, "
               "200, NULL)");
        LogCapture log;
        // Two known tables among two names that must be refused. The last one holds a backtick,
        // which would close a quoted identifier if the name were pasted into SQL.
        const QJsonArray asked{"hall", "no_such_table", "table", "hall`; DROP TABLE `order`; --"};
        m_handler->handleIncoming(text(request("initDB", {{"payload", QJsonObject{{"tables", asked}}}})));
        const QJsonObject answer = sentResponse();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(answer.value("to").toString(), QStringLiteral("pk-T2"));
        QCOMPARE(answer.value("request_id").toString(), QStringLiteral("req-1"));
        const QJsonObject payload = answer.value("payload").toObject();
        // keys() returns the names sorted, so the check does not depend on the order in which the
        // tables were asked for. It also shows that the refused names get no member at all.
        QCOMPARE(payload.keys(), (QStringList{"hall", "table"}));
        QCOMPARE(payload.value("hall").toArray(), QJsonArray{HallRow});
        // A known table without rows is still present in the payload, as an empty array. The key
        // list above has already shown that the member exists.
        QCOMPARE(payload.value("table").toArray(), QJsonArray());
        // Integers stay integers on the wire.
        QVERIFY(text(answer).contains(R"("id":5,)"));
        // One line for each of the two refused names, with count=1. This holds because
        // initTestCase() set both windows of the tally to 0, so refusals are not gathered into one
        // line.
        QCOMPARE(log.matching("reason=initdb-unknown-table count=1 sources=\"pk-T2 ").size(), 2);
        QVERIFY(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'order'").toInt() == 1);
    }

    // No credential travels in an initDB answer: the support secret's row is
    // left out (and so is the terminal's own clock offset), and every member that holds a login, a password, a token or a
    // secret is taken out of each configuration row's value, at any depth.
    void theConfigIsServedWithoutCredentials_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("served"); // empty: the row is not served
        QTest::newRow("broker") << "mqtt-config"
                                << R"({"enabled":true,"host":"10.0.0.5","port":1883,"login":"point5","password":"s3cret"})"
                                << R"({"enabled":true,"host":"10.0.0.5","port":1883})";
        QTest::newRow("remote control") << "remote-control-config" << R"({"host":"rc.example","token":"t-123"})"
                                        << R"({"host":"rc.example"})";
        // The served texts list their members alphabetically, because QJsonObject keeps its keys
        // sorted. Here expDate is stored last and comes back first, with token gone from between.
        QTest::newRow("marking tokens") << "lmchz-token-config"
                                        << R"([{"inn":"7700","token":"abc","expDate":"2027-01-01"}])"
                                        << R"([{"expDate":"2027-01-01","inn":"7700"}])";
        // API_KEY is found although it is in upper case, and Secret although it lies inside auth.
        // The auth object itself stays with its harmless member n, so only the credential is cut
        // out and not its parent.
        QTest::newRow("nested and any case") << "delivery-config"
                                             << R"({"sources":[{"title":"A","API_KEY":"k","auth":{"Secret":"x","n":1}}]})"
                                             << R"({"sources":[{"auth":{"n":1},"title":"A"}]})";
        QTest::newRow("support secret") << "support-secret" << "digest" << "";
        // The offset of this terminal's own clock is no other terminal's.
        QTest::newRow("clock offset") << "clock-offset" << "-600" << "";
        // The stored value is plain text with no member to take out. The row's own key names a
        // token, in mixed case, so the entire row is left out.
        QTest::newRow("a credential under its own key") << "Remote-Control-Token" << "t-123" << "";
        QTest::newRow("plain value") << "last_update" << "1700000000" << "1700000000";
    }
    void theConfigIsServedWithoutCredentials()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, served);
        scalar("INSERT INTO config (key, value, updated_at) VALUES (?, ?, 1)", {key, stored});
        m_handler->handleIncoming(text(request("initDB", {{"payload", QJsonObject{{"tables", QJsonArray{"config"}}}}})));
        const QJsonObject answer = sentResponse();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        // Stays null when the row is not served. QCOMPARE treats a null and an empty QString as
        // equal, so this matches the empty served column.
        QString found;
        for (const QJsonValue &row : answer.value("payload").toObject().value("config").toArray()) {
            if (row.toObject().value("key").toString() == key)
                found = row.toObject().value("value").toString();
        }
        QCOMPARE(found, served);
        // Searches the text of the entire answer and not just the row under test, so a secret that
        // turned up in some other member would fail too.
        for (const char *secret : {"s3cret", "point5", "t-123", "\"abc\"", "digest"})
            QVERIFY2(!text(answer).contains(QLatin1String(secret)), secret);
    }

    // Every table initDB serves, each with a row whose every text column holds
    // credentials (in any case, at any depth, in arrays and as JSON inside a
    // JSON text), is served whole but for the credentials: no seeded credential
    // is in the answer, and the members beside them are.
    void noTableServesACredential()
    {
        // Values starting with LEAK- must not come back, and the value "kept" must. The
        // credentials sit at the top level, in a nested object, in an array and in a string that
        // is itself JSON, and user names count among them.
        const QString seeded = QString::fromUtf8(QJsonDocument(QJsonObject{
            {"Password", "LEAK-pw"},
            {"keep", "kept"},
            {"device", QJsonObject{{"ACCESS_PASSWORD", "LEAK-ap"}, {"master-key", "LEAK-mk"}, {"port", 5}}},
            {"accounts", QJsonArray{QJsonObject{{"Login", "LEAK-l"}, {"secret", "LEAK-s"}, {"name", "kept"}}}},
            {"inner", R"({"access_token":"LEAK-t","api_key":"LEAK-k","host":"kept"})"},
            {"userName", "LEAK-u"},
            {"user_name", "LEAK-un"},
        }).toJson(QJsonDocument::Compact));
        QSqlDatabase db = ThreadConnectionRegistry::instance()->database();
        // The list comes from the same table registry the program uses, so a table added there as
        // served by initDB is covered here without a change to the test.
        const QStringList tables = SyncTables::names(SyncTables::InitDbServed);
        QStringList seededTables; // those with a text column
        for (const QString &table : tables) {
            QSqlQuery columns(db);
            QVERIFY(columns.exec(QStringLiteral("PRAGMA table_info(`%1`)").arg(table)));
            QStringList names;
            QVariantList values;
            while (columns.next()) {
                names << QStringLiteral("`%1`").arg(columns.value(1).toString());
                const QString type = columns.value(2).toString().toUpper();
                // SQLite lets a column be declared without a type, and such a column takes text as
                // well, so it is seeded like a TEXT column. Other columns get the number 1.
                const bool text = type.contains("TEXT") || type.isEmpty();
                values << (text ? QVariant(seeded) : QVariant(1));
                if (text && !seededTables.contains(table))
                    seededTables << table;
            }
            QVERIFY2(!names.isEmpty(), qPrintable(table));
            QSqlQuery insert(db);
            // Builds one question mark per column: three names give "?,?,?". The values are bound
            // below in the order in which the names were collected, so the two lists have to stay
            // in step.
            insert.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                               .arg(table, names.join(','), QStringList(names.size(), "?").join(',')));
            for (const QVariant &value : std::as_const(values))
                insert.addBindValue(value);
            QVERIFY2(insert.exec(), qPrintable(table + ": " + insert.lastError().text()));
        }
        // Guards the test itself. If the type check above stopped recognising text columns,
        // nothing would be seeded and the search for leaks would pass without testing anything.
        QVERIFY(seededTables.contains("kkt") && seededTables.contains("acquiring") && seededTables.contains("config"));
        m_handler->handleIncoming(
            text(request("initDB", {{"payload", QJsonObject{{"tables", QJsonArray::fromStringList(tables)}}}})));
        const QJsonObject answer = sentResponse();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        const QJsonObject payload = answer.value("payload").toObject();
        for (const QString &table : tables) {
            const QJsonArray rows = payload.value(table).toArray();
            // At least one row and not exactly one, since a migrated database may bring rows of
            // its own beside the seeded one.
            QVERIFY2(rows.size() >= 1, qPrintable(table));
            // Each table is turned to text separately, so that a failure names the table that
            // leaked.
            const QString served = text(QJsonObject{{table, rows}});
            QVERIFY2(!served.contains("LEAK-"), qPrintable(table + ": " + served.left(400)));
            // Without this, an answer that simply blanked every text column would pass the search
            // for leaks. A table without a text column holds no "kept" and is skipped.
            if (seededTables.contains(table))
                QVERIFY2(served.contains("kept"), qPrintable(table));
        }
    }

    void anInitDbRequestForUnknownTablesOnlyIsAnsweredWithoutPayload()
    {
        // "x" is no known table and 3 is not even a string. With nothing left to serve, the answer
        // is still "ok" but has no payload member, unlike the empty array a known table without
        // rows gets.
        m_handler->handleIncoming(text(request("initDB", {{"payload", QJsonObject{{"tables", QJsonArray{"x", 3}}}}})));
        const QJsonObject answer = sentResponse();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QVERIFY(!answer.contains("payload"));
    }

    void aTableThatCannotBeReadEndsTheAnswerWithAnError()
    {
        scalar("DROP TABLE hall");
        LogCapture log;
        // The dropped table stands between two readable ones. The answer must not carry the rows
        // of the others along with the error, so the receiver never gets a partial set.
        m_handler->handleIncoming(
            text(request("initDB", {{"payload", QJsonObject{{"tables", QJsonArray{"table", "hall", "order"}}}}})));
        const QJsonObject answer = sentResponse();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        // The message is empty or absent; the name of the failing table travels in
        // error_description instead.
        QCOMPARE(answer.value("error_message").toString(), QString());
        QVERIFY(answer.value("error_description").toString().contains("hall"));
        QVERIFY(!answer.contains("payload"));
        QCOMPARE(log.matching("[SYNCDB] op=initDB status=error table=\"hall\" db-error=").size(), 1);
    }

    // Only the answer to a request this terminal sent is written, and only into known tables.
    void anInitDbAnswerIsAppliedOnlyWhenItWasAskedFor()
    {
        QSignalSpy first(m_handler.get(), &WebSocketIOHandler::firstSyncFinished);
        QSignalSpy finished(m_handler.get(), &WebSocketIOHandler::syncFinished);
        QSignalSpy syncing(m_handler.get(), &WebSocketIOHandler::tableSyncing);
        QSignalSpy synced(m_handler.get(), &WebSocketIOHandler::tableSynced);
        // One table with a row, one known table without rows, the sync table, which must not be
        // written from an answer, and a name that would break out of its quotes. Of the four, only
        // hall may lead to a write.
        const QJsonObject payload{{"hall", QJsonArray{HallRow}},
                                  {"order", QJsonArray()},
                                  {"sync", QJsonArray{QJsonObject{{"id", 1}, {"uuid", "evil"}}}},
                                  {"hall`; DROP TABLE `order", QJsonArray{HallRow}}};
        LogCapture log;
        // The id "mine" has not been noted yet, so the answer is dropped as a whole: no row is
        // written and neither finishing signal is raised.
        m_handler->handleIncoming(text(response("initDB", "mine", "ok", payload)));
        QCOMPARE(scalar("SELECT count(*) FROM hall").toInt(), 0);
        QCOMPARE(first.size() + finished.size(), 0);
        QCOMPARE(log.matching("reason=initdb-unsolicited").size(), 1);

        // Has to come before the answer is handed over, because the handler accepts an initDB
        // answer only for an id it has noted.
        m_handler->noteInitDbRequest("mine");
        m_handler->handleIncoming(text(response("initDB", "mine", "ok", payload)));
        QCOMPARE(scalar("SELECT name FROM hall WHERE id = 5").toString(), QStringLiteral("Веранда"));
        QCOMPARE(scalar("SELECT count(*) FROM sync WHERE uuid = 'evil'").toInt(), 0);
        QCOMPARE(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'order'").toInt(), 1);
        // One signal for four payload entries: the empty order array and the two refused names do
        // not count as a table being synced.
        QCOMPARE(syncing.size(), 1);
        QCOMPARE(synced.first().first().toString(), QStringLiteral("hall"));
        QCOMPARE(first.size(), 1);
        QCOMPARE(finished.size(), 1);

        // A request is answered once: a replay of the same answer is dropped.
        m_handler->handleIncoming(text(response("initDB", "mine", "ok", payload)));
        QCOMPARE(finished.size(), 1);

        // A second asked-for answer, here an error without rows, finishes again but not first.
        m_handler->noteInitDbRequest("again");
        m_handler->handleIncoming(text(response("initDB", "again", "error")));
        QCOMPARE(first.size(), 1);
        QCOMPARE(finished.size(), 2);
    }

    void onlyTheLatestInitDbRequestsAreRemembered()
    {
        QSignalSpy finished(m_handler.get(), &WebSocketIOHandler::syncFinished);
        // The bound is inclusive, so one id more than the limit is noted. That pushes out the
        // oldest, "0", and leaves "1" as the oldest one still remembered, which is why exactly
        // these two are tried below.
        for (int i = 0; i <= WebSocketIOHandler::MaxNotedInitDbRequests; ++i)
            m_handler->noteInitDbRequest(QString::number(i));
        m_handler->handleIncoming(text(response("initDB", "0", "ok")));
        QCOMPARE(finished.size(), 0);
        m_handler->handleIncoming(text(response("initDB", "1", "ok")));
        QCOMPARE(finished.size(), 1);
    }

    void aSyncRequestIsAppliedWithBoundValuesAndConfirmed()
    {
        // The quote would end an SQL string literal and let the rest run as a statement. Sent as a
        // bound value it is only an odd uuid, which the checks below find again in the table
        // unchanged.
        const QString hostile = QStringLiteral("o1'); DROP TABLE `order`; --");
        const QJsonObject data{{"order", QJsonArray{QJsonObject{{"uuid", hostile},
                                                                {"status", "packaged"},
                                                                {"created_at", 50},
                                                                {"updated_at", 100},
                                                                {"updated_by", 3}}}},
                               {"no_such_table", QJsonArray{QJsonObject{{"uuid", "x"}}}}};
        QSignalSpy tables(m_env, &AppEnv::tablesChanged);
        QSignalSpy backSync(m_handler.get(), &WebSocketIOHandler::needBackSync);
        // Switched on twice in a row: needBackSync must still be raised once per change set and
        // not once per call, which the count of 1 below checks.
        m_handler->setForwardNeedBackSync(true);
        m_handler->setForwardNeedBackSync(true);
        m_handler->handleIncoming(text(request("sync", {{"payload", QJsonObject{{"data", data}}}})));
        // Confirmed once it is stored.
        const QJsonObject answer = sentResponse();
        QCOMPARE(scalar("SELECT count(*) FROM `order` WHERE uuid = ?", {hostile}).toInt(), 1);
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(answer.value("cmd").toString(), QStringLiteral("sync"));
        QVERIFY(!answer.contains("payload"));
        // Polled, since the signal need not have been raised by the time the answer is read. The
        // change set is passed on as it came, including the table this terminal does not know.
        QTRY_COMPARE(backSync.size(), 1);
        QCOMPARE(backSync.first().first().toJsonObject(), data);
        QCOMPARE(scalar("SELECT status FROM `order` WHERE uuid = ?", {hostile}).toString(), QStringLiteral("packaged"));
        // tablesChanged may be raised more than once, with different sets, so it is enough that
        // one of them names order.
        QTRY_VERIFY(std::any_of(tables.cbegin(), tables.cend(), [](const QVariantList &args) {
            return args.first().value<TableSet>().contains("order");
        }));

        // Forwarding off: the next change set stays here.
        m_handler->setForwardNeedBackSync(false);
        m_handler->handleIncoming(text(request("sync", {{"payload", QJsonObject{{"data", data}}}})));
        QCOMPARE(sentResponse().value("status").toString(), QStringLiteral("ok"));
        // A negative check: nothing is passed on after the answer either.
        QTest::qWait(200);
        QCOMPARE(backSync.size(), 1);
    }

    void aSyncRequestWithoutDataIsStillConfirmed()
    {
        // There is no payload member at all here. The sender waits for an answer all the same, and
        // an empty change set counts as stored.
        m_handler->handleIncoming(text(request("sync")));
        QCOMPARE(sentResponse().value("status").toString(), QStringLiteral("ok"));
    }

    // With a journal, the "ok" means written for the back office; a failed journal answers "error".
    void aJournalledSyncIsConfirmedOnlyOnceJournalled()
    {
        // Read by the journal below through its reference, so changing it switches later calls
        // from the pending future to a failed one.
        bool fail = false;
        QPromise<void> journal;
        QJsonObject journalled;
        // The lambda refers to local variables and stays installed until cleanup() destroys the
        // handler, so the test must not return while a change set is still on its way to the
        // journal.
        m_handler->setChangeJournal([&](const QJsonObject &changes) {
            journalled = changes;
            if (fail)
                return QtFuture::makeExceptionalFuture(TextException("Журнал недоступен", "disk full"));
            return journal.future();
        });
        const QJsonObject data{{"order", QJsonArray{QJsonObject{{"uuid", "o2"}, {"updated_at", 1}}}}};
        m_handler->handleIncoming(text(request("sync", {{"payload", QJsonObject{{"data", data}}}})));
        QTRY_COMPARE(journalled, data);
        QTest::qWait(100); // a negative check: no answer while the journal is pending
        QCOMPARE(m_sent->size(), 0);
        // Finishing the promise is what releases the answer: up to here the handler had stored and
        // handed over the rows but sent nothing.
        journal.start();
        journal.finish();
        QCOMPARE(sentResponse().value("status").toString(), QStringLiteral("ok"));

        // The same request again (its sender did not hear the "ok"): confirmed, not journalled twice.
        fail = true;
        journalled = {};
        m_handler->handleIncoming(text(request("sync", {{"payload", QJsonObject{{"data", data}}}})));
        QCOMPARE(sentResponse().value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(journalled, QJsonObject());

        // The same rows under a new request id count as a new request, so the journal is called
        // again and its failure reaches the sender.
        m_handler->handleIncoming(
            text(request("sync", {{"request_id", "req-2"}, {"payload", QJsonObject{{"data", data}}}})));
        const QJsonObject refused = sentResponse();
        QCOMPARE(refused.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(refused.value("error_message").toString(), QStringLiteral("Журнал недоступен"));
    }

    // A change set whose pass fails is answered "error" and leaves nothing,
    // nor any journal row: its sender keeps the rows and sends them again.
    void aFailedPassIsAnsweredError_data()
    {
        QTest::addColumn<bool>("master");
        QTest::newRow("master") << true;
        QTest::newRow("other terminal") << false;
    }
    void aFailedPassIsAnsweredError()
    {
        QFETCH(bool, master);
        // Only the master case gets a journal. Without one the handler has to report the failed
        // pass just the same, so both rows share the checks.
        if (master)
            m_handler->setChangeJournal(IncomingChanges::backOfficeJournal(&m_env->syncModel));
        // Makes the pass fail for one of the two tables in the change set, while the order row on
        // its own could be stored.
        scalar("DROP TABLE client");
        const QJsonObject data{
            {"order", QJsonArray{QJsonObject{{"uuid", "o-20"}, {"status", "created"}, {"updated_at", 100}}}},
            {"client", QJsonArray{QJsonObject{{"uuid", "c-1"}, {"updated_at", 100}}}}};
        m_handler->handleIncoming(text(request("sync", {{"payload", QJsonObject{{"data", data}}}})));
        const QJsonObject answer = sentResponse();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QVERIFY(!answer.value("error_message").toString().isEmpty());
        // The order row must be gone as well: a change set is stored entirely or not at all. The
        // sync table, where the journal puts its rows, has to be empty for the same reason.
        QCOMPARE(scalar("SELECT count(*) FROM `order` WHERE uuid = 'o-20'").toInt(), 0);
        QCOMPARE(scalar("SELECT count(*) FROM sync").toInt(), 0);
    }

    // On the master, a row the updater did not apply (older than the stored
    // record, or with a key longer than any record has) is neither applied nor
    // journalled for the back office; applied rows and rows of journalled tables
    // the updater does not merge are.
    void onlyAppliedRowsAreJournalled()
    {
        m_handler->setChangeJournal(IncomingChanges::backOfficeJournal(&m_env->syncModel));
        Order stored;
        stored.setUuid(QStringLiteral("o-9"));
        stored.setStatus(QStringLiteral("given"));
        stored.setCreatedAt(50);
        stored.setUpdatedAt(500);
        // Waits, so that the newer record is in the table before the older row arrives.
        EntityRepo::insertAsGiven(stored).waitForFinished();
        LogCapture log;
        // One character over the limit. The log line checked at the end gives that limit as 64, so
        // this uuid has 65.
        const QString longUuid(EntitiesUpdater::MaxKeyLength + 1, QLatin1Char('a'));
        const QJsonObject data{
            {"order", QJsonArray{QJsonObject{{"uuid", "o-9"}, {"status", "hacked"}, {"updated_at", 100}},
                                 QJsonObject{{"uuid", "o-10"}, {"status", "created"}, {"created_at", 50},
                                             {"updated_at", 100}},
                                 QJsonObject{{"uuid", longUuid}, {"status", "created"}, {"updated_at", 100}}}},
            {"kkt_task_raw", QJsonArray{QJsonObject{{"uuid", "raw-1"}}}}};
        m_handler->handleIncoming(text(request("sync", {{"payload", QJsonObject{{"data", data}}}})));
        QCOMPARE(sentResponse().value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(scalar("SELECT status FROM `order` WHERE uuid = 'o-9'").toString(), QStringLiteral("given"));
        QCOMPARE(scalar("SELECT status FROM `order` WHERE uuid = 'o-10'").toString(), QStringLiteral("created"));
        QCOMPARE(scalar("SELECT count(*) FROM `order` WHERE length(uuid) > 64").toInt(), 0);
        // Four rows go in and two are journalled. o-9 is dropped because its updated_at of 100 is
        // older than the stored 500, and the long uuid is refused, which leaves o-10 and raw-1.
        // The inner query sorts by id, so the text lists them in the order they were journalled.
        QCOMPARE(scalar("SELECT group_concat(entity_uuid, ',') FROM (SELECT entity_uuid FROM sync ORDER BY id)")
                     .toString(),
                 QStringLiteral("o-10,raw-1"));
        QCOMPARE(scalar("SELECT count(*) FROM sync WHERE body LIKE '%hacked%'").toInt(), 0);
        QCOMPARE(log.matching(QStringLiteral("uuid longer than 64 characters")).size(), 1);
    }

    // The outcome number picks the branch of the flow runner in the test: 0 and 1 give a result, 2
    // and 3 an exception, and 4 leaves the promise unfinished.
    void aRunFlowRequestIsAnsweredWithTheFlowsOutcome_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("success") << 0 << "ok"
                                 << ""
                                 << "";
        QTest::newRow("failed flow") << 1 << "error"
                                     << "Неудалось найти заказ"
                                     << "";
        QTest::newRow("refused") << 2 << "error"
                                 << "Операция недоступна"
                                 << "order_status";
        // The text of an exception that is not a TextException, here "boom", is not passed to the
        // other terminal. It gets a general message and an empty description.
        QTest::newRow("foreign exception") << 3 << "error"
                                           << "Не удалось выполнить операцию"
                                           << "";
        // When the last reference to an unfinished QPromise goes, Qt cancels its future. The
        // handler has to turn that into an error answer, or the sender would wait in vain.
        QTest::newRow("nobody ran it") << 4 << "error"
                                       << "Не удалось выполнить операцию"
                                       << "";
    }
    void aRunFlowRequestIsAnsweredWithTheFlowsOutcome()
    {
        QFETCH(int, outcome);
        QString flowName;
        QJsonObject flowArgs;
        // Plays the part of whoever runs flows. The promise is shared, so it could be finished
        // later, but here it is settled before the lambda returns, except for outcome 4.
        connect(m_handler.get(), &WebSocketIOHandler::runFlow, this,
                [&](const QString &name, const QJsonObject &args, QSharedPointer<QPromise<FlowResult>> promise) {
                    flowName = name;
                    flowArgs = args;
                    promise->start();
                    if (outcome == 0)
                        promise->addResult(FlowResult());
                    else if (outcome == 1)
                        promise->addResult(FlowResult({QJSValue("Неудалось найти заказ"), QJSValue("")}));
                    else if (outcome == 2)
                        promise->setException(TextException("Операция недоступна", "order_status"));
                    else if (outcome == 3)
                        promise->setException(std::make_exception_ptr(std::runtime_error("boom")));
                    else
                        return;
                    promise->finish();
                });
        const QJsonObject args{{"uuid", "o1"}, {"statusName", "packaged"}};
        m_handler->handleIncoming(text(request("runFlow", {{"flow_name", "order_status"}, {"args", args}})));
        // Checked right after handleIncoming() without waiting: the connection is direct within
        // one thread, so the lambda has already run by then.
        QCOMPARE(flowName, QStringLiteral("order_status"));
        QCOMPARE(flowArgs, args);
        const QJsonObject answer = sentResponse();
        QFETCH(QString, status);
        QCOMPARE(answer.value("status").toString(), status);
        QCOMPARE(answer.value("cmd").toString(), QStringLiteral("runFlow"));
        QCOMPARE(answer.value("to").toString(), QStringLiteral("pk-T2"));
        QCOMPARE(answer.value("request_id").toString(), QStringLiteral("req-1"));
        QVERIFY(!answer.contains("payload"));
        // On success the member must be missing altogether and not just be empty.
        QCOMPARE(answer.contains("error_message"), status == "error");
        if (status == "error") {
            QTEST(answer.value("error_message").toString(), "message");
            QTEST(answer.value("error_description").toString(), "description");
        }
    }

    // A PIN asked for remotely never reaches a log line of the handler.
    void aRemotePinIsNeverLogged()
    {
        LogCapture log;
        // The flow is made to fail, so the paths that deal with a refusal are run too and not only
        // the plain one.
        connect(m_handler.get(), &WebSocketIOHandler::runFlow, this,
                [](const QString &, const QJsonObject &, QSharedPointer<QPromise<FlowResult>> promise) {
                    promise->start();
                    promise->setException(TextException("Операция недоступна", "auth_pin_code"));
                    promise->finish();
                });
        m_handler->handleIncoming(
            text(request("runFlow", {{"flow_name", "auth_pin_code"}, {"args", QJsonObject{{"code", "7391"}}}})));
        QCOMPARE(sentResponse().value("status").toString(), QStringLiteral("error"));
        // Goes through every captured record, whatever its category or wording, since the PIN
        // could slip in through the arguments as well as through an error text.
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains("7391"), qPrintable(record.message));
    }

    void malformedAndHugeMessagesAreSkipped()
    {
        LogCapture log;
        QSignalSpy responses(m_handler.get(), &WebSocketIOHandler::responseReceived);
        // All but the last are valid JSON with a wrong type in one or more places, such as a
        // string where an object belongs. The last is one byte over the limit, as a space takes a
        // single byte in UTF-8.
        const QStringList messages{
            text(request("initDB", {{"payload", "tables"}})),
            text(request("initDB", {{"payload", QJsonObject{{"tables", "hall"}}}})),
            text(request("sync", {{"payload", QJsonArray{1}}})),
            text(request("sync", {{"payload", QJsonObject{{"data", QJsonObject{{"order", 7}}}}}})),
            text(request("runFlow", {{"flow_name", 5}, {"args", "x"}})),
            text({{"type", 1}, {"cmd", QJsonObject()}, {"from", QJsonArray()}}),
            QString(WebSocketIOHandler::MaxMessageBytes + 1, QLatin1Char(' ')),
        };
        // A finished future on return means the message was dropped or dealt with on the spot,
        // with no work left running. The loop reuses one handler, so a bad message must not stop
        // it from taking the next.
        for (const QString &message : messages)
            QVERIFY(m_handler->handleIncoming(message).isFinished());
        QCOMPARE(log.matching("reason=too-large").size(), 1);
        QCOMPARE(responses.size(), 0);
    }
};

// Supplies main() for the test class. The moc file is included after it because the Q_OBJECT class
// is defined in this .cpp and not in a header, and its generated code needs the full class
// definition.
KV_TEST_GUILESS_MAIN(TestWebSocketIOHandler)
#include "tst_websocketiohandler.moc"
