/*
 * Pins the JSON wire format of the messages that WebSocketMessageBuilder makes for one terminal:
 * requests, responses, handshakes and change sets. One AppEnv is filled before the first case and
 * holds the identity that the expected values repeat, so "T1" set there comes back as "pk-T1" in
 * "from". Cases build a message from it and compare its exact key set and then its values, which
 * makes an added member fail as surely as a missing one. The change-set case calls a static method
 * and the flow-result case tests FlowResult, so neither needs that environment.
 */
#include "appcore/appenv.h"
#include "shared/contracts/flowresult.h"
#include "entities/sync.h"
#include "services/syncdb/websocket/websocketmessagebuilder.h"
#include "terminalidentity.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Gives a set because the order of keys means nothing in a JSON object; comparing two sets still
// catches missing and extra keys alike.
QSet<QString> keysOf(const QJsonObject &object)
{
    // The list is held in a variable since both iterators must come from the same container; two
    // calls to keys() would give two separate lists.
    const QStringList keys = object.keys();
    return {keys.cbegin(), keys.cend()};
}

// `updatedBy` goes to the row's own field and the body is left as given, so a case can make the
// two disagree.
Sync journalRow(const QString &uuid, const QString &table, const QJsonObject &body, int updatedBy)
{
    Sync row;
    row.uuid = uuid;
    row.name = table;
    row.body = body;
    row.updated_by = updatedBy;
    return row;
}

} // namespace

class TestWebSocketMessageBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once, before the first case. No case sets a value in the environment
    // afterwards, so the cases don't depend on their order.
    void initTestCase()
    {
        applyTerminalIdentity();
        m_env = std::make_unique<AppEnv>();
        m_env->uuid.set(QStringLiteral("T1"));
        // The user id 7 differs from the 3 that the handshake case passes as an argument, so a
        // mix-up of the two ids shows.
        m_env->terminalConfig.set(
            TermianlConfig(QJsonObject{{"user_id", 7}, {"point_uuid", "p-1"}, {"name", "Упаковка 1"}}));
    }

    void theSenderIsTheShortNameAndTheTerminalId()
    {
        QCOMPARE(WebSocketMessageBuilder(m_env.get()).senderId(), QStringLiteral("pk-T1"));
    }

    // "heartbeat" has the common keys alone, while "runFlow" carries its name and arguments at the
    // top level, not inside a "payload".
    void everyRequestHasItsShape_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QStringList>("keys");
        const QStringList common{"type", "request_id", "from", "cmd"};
        QTest::newRow("heartbeat") << "heartbeat" << common;
        QTest::newRow("initDB") << "initDB" << (common + QStringList{"payload"});
        QTest::newRow("sync") << "sync" << (common + QStringList{"payload"});
        QTest::newRow("runFlow") << "runFlow" << (common + QStringList{"flow_name", "args"});
    }
    void everyRequestHasItsShape()
    {
        QFETCH(QString, cmd);
        QFETCH(QStringList, keys);
        const WebSocketMessageBuilder builder(m_env.get());
        const QJsonObject changes{{"order", QJsonArray{QJsonObject{{"uuid", "o1"}}}}};
        const QJsonObject args{{"uuid", "o1"}, {"statusName", "packaged"}};
        // Every row builds all four messages and picks one by its command. A command missing from
        // this hash would give an empty object, which fails the key comparison instead of passing
        // unnoticed.
        const QHash<QString, QJsonObject> built{{"heartbeat", builder.heartbeatRequest()},
                                                {"initDB", builder.initDbRequest()},
                                                {"sync", builder.syncRequest(changes)},
                                                {"runFlow", builder.runFlowRequest("order_status", args)}};
        const QJsonObject message = built.value(cmd);
        QCOMPARE(keysOf(message), QSet<QString>(keys.cbegin(), keys.cend()));
        QCOMPARE(message.value("type").toString(), QStringLiteral("request"));
        QCOMPARE(message.value("cmd").toString(), cmd);
        QCOMPARE(message.value("from").toString(), QStringLiteral("pk-T1"));
        // The change set is wrapped once more, under "data". The extra parentheses keep the macro
        // from splitting its arguments at the comma inside the braces.
        if (cmd == "sync")
            QCOMPARE(message.value("payload").toObject(), (QJsonObject{{"data", changes}}));
        if (cmd == "runFlow") {
            QCOMPARE(message.value("flow_name").toString(), QStringLiteral("order_status"));
            QCOMPARE(message.value("args").toObject(), args);
        }
    }

    // Both ids come from the same builder, so an id made once per builder would fail the last
    // check.
    void requestIdsAreFreshLowerCaseUuidsWithoutBraces()
    {
        const WebSocketMessageBuilder builder(m_env.get());
        // Anchored at both ends, so braces around the id fail the match, as do capital hex digits.
        const QRegularExpression shape(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        const QString first = builder.heartbeatRequest().value("request_id").toString();
        const QString second = builder.heartbeatRequest().value("request_id").toString();
        QVERIFY(shape.match(first).hasMatch());
        QVERIFY(shape.match(second).hasMatch());
        QVERIFY(first != second);
    }

    void theInitDbRequestAsksForTheFortyTablesInOrder()
    {
        const QJsonArray tables =
            WebSocketMessageBuilder(m_env.get()).initDbRequest().value("payload").toObject().value("tables").toArray();
        // Checked first because a failed QCOMPARE leaves the case, so the fixed positions below
        // are read only from a list of 40.
        QCOMPARE(tables.size(), 40);
        QCOMPARE(tables.first().toString(), QStringLiteral("config"));
        QCOMPARE(tables.at(15).toString(), QStringLiteral("order"));
        QCOMPARE(tables.at(23).toString(), QStringLiteral("table"));
        QCOMPARE(tables.last().toString(), QStringLiteral("warehouse_writeoff_reason"));
        // A second builder must give the same list in the same order, not just the same tables.
        QCOMPARE(
            tables,
            WebSocketMessageBuilder(m_env.get()).initDbRequest().value("payload").toObject().value("tables").toArray());
    }

    // An empty payload is left out altogether, so a receiver must take an "ok" without "payload"
    // as one with nothing in it.
    void responsesCarryEitherThePayloadOrTheErrorTexts_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("extraKeys");
        // Counts as a payload although the table has no rows: the object has one key, "hall".
        const QJsonObject rows{{"hall", QJsonArray{}}};
        QTest::newRow("ok, empty payload") << QJsonObject() << true << QStringList();
        QTest::newRow("ok, payload") << rows << true << QStringList{"payload"};
        QTest::newRow("error, payload ignored") << rows << false << QStringList{"error_message", "error_description"};
        QTest::newRow("error, no payload")
            << QJsonObject() << false << QStringList{"error_message", "error_description"};
    }
    void responsesCarryEitherThePayloadOrTheErrorTexts()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(bool, ok);
        QFETCH(QStringList, extraKeys);
        // The description goes before the message here: "нет таблицы" returns as
        // "error_description" and "Ошибка" as "error_message". Both are strings, so swapping them
        // would still compile.
        const QJsonObject response = WebSocketMessageBuilder(m_env.get())
                                         .makeResponse("initDB", "pk-T2", "r-1", payload, ok, "нет таблицы", "Ошибка");
        const QStringList keys = QStringList{"type", "cmd", "request_id", "status", "to", "from"} + extraKeys;
        QCOMPARE(keysOf(response), QSet<QString>(keys.cbegin(), keys.cend()));
        QCOMPARE(response.value("type").toString(), QStringLiteral("response"));
        QCOMPARE(response.value("cmd").toString(), QStringLiteral("initDB"));
        QCOMPARE(response.value("request_id").toString(), QStringLiteral("r-1"));
        QCOMPARE(response.value("to").toString(), QStringLiteral("pk-T2"));
        QCOMPARE(response.value("from").toString(), QStringLiteral("pk-T1"));
        QCOMPARE(response.value("status").toString(), ok ? QStringLiteral("ok") : QStringLiteral("error"));
        if (!ok) {
            QCOMPARE(response.value("error_description").toString(), QStringLiteral("нет таблицы"));
            QCOMPARE(response.value("error_message").toString(), QStringLiteral("Ошибка"));
        }
    }

    void handshakesCarryTheirMembersWithTheirJsonTypes()
    {
        const WebSocketMessageBuilder builder(m_env.get());
        const QJsonObject peer = builder.peerHandshake(3, 3001);
        // The twelve members are each checked below; the count rules out a thirteenth.
        QCOMPARE(peer.size(), 12);
        QCOMPARE(peer.value("type").toString(), QStringLiteral("handshake"));
        QCOMPARE(peer.value("role").toString(), QStringLiteral("peer"));
        QCOMPARE(peer.value("from").toString(), QStringLiteral("pk-T1"));
        // The version code travels as text: a JSON number 109 would fail here.
        QVERIFY(peer.value("version_code").isString());
        QCOMPARE(peer.value("version_code").toString(), QStringLiteral("109"));
        QCOMPARE(peer.value("version_name").toString(), QStringLiteral("1.0.3"));
        // Integers on the wire, not doubles with a fraction.
        const QByteArray wire = QJsonDocument(peer).toJson(QJsonDocument::Compact);
        QVERIFY(wire.contains(R"("ws_port":3001)"));
        // The quote that opens the searched text keeps it from matching inside
        // "real_terminal_user_id". The 3 is the argument, the 7 below comes from the
        // configuration.
        QVERIFY(wire.contains(R"("terminal_user_id":3)"));
        QVERIFY(wire.contains(R"("real_terminal_user_id":7)"));
        QCOMPARE(peer.value("point_uuid").toString(), QStringLiteral("p-1"));
        QCOMPARE(peer.value("short_name").toString(), QStringLiteral("pk"));
        QCOMPARE(peer.value("long_name").toString(), QStringLiteral("package"));
        QCOMPARE(peer.value("terminal_name").toString(), QStringLiteral("Упаковка 1"));

        const QJsonObject client = builder.clientHandshake();
        // Compared whole: a client's handshake has these five members and carries no user id,
        // port, point or version.
        QCOMPARE(client, (QJsonObject{{"type", "handshake"},
                                      {"from", "pk-T1"},
                                      {"role", "client"},
                                      {"long_name", "package"},
                                      {"terminal_name", "Упаковка 1"}}));
    }

    // Rows of one entity stay two elements; "updated_by" is the row's, not the body's.
    void aChangeSetKeepsEveryRowInJournalOrder()
    {
        const QList<Sync> rows{
            journalRow("s1", "order", {{"uuid", "o1"}, {"status", "packaged"}, {"updated_by", 99}}, 4),
            journalRow("s2", "receipt", {{"uuid", "r1"}}, 5),
            journalRow("s3", "order", {{"uuid", "o1"}, {"status", "given"}}, 4)};
        QStringList uuids;
        // The uuids are gathered across tables in journal order, s1, s2, s3, although the changes
        // themselves are grouped by table.
        const QJsonObject changes = WebSocketMessageBuilder::changeSet(rows, &uuids);
        QCOMPARE(uuids, (QStringList{"s1", "s2", "s3"}));
        // Both states of o1 survive, "packaged" before "given"; merging rows by uuid would lose
        // the first. The 99 in the first body gives way to the row's 4.
        QCOMPARE(changes.value("order").toArray(),
                 (QJsonArray{QJsonObject{{"uuid", "o1"}, {"status", "packaged"}, {"updated_by", 4}},
                             QJsonObject{{"uuid", "o1"}, {"status", "given"}, {"updated_by", 4}}}));
        QCOMPARE(changes.value("receipt").toArray(), (QJsonArray{QJsonObject{{"uuid", "r1"}, {"updated_by", 5}}}));
        // The uuid list is optional, and no rows give an empty object.
        QCOMPARE(WebSocketMessageBuilder::changeSet({}), QJsonObject());
    }

    // No values at all is no error, and neither is a leading false, though its message reads
    // "false". A leading text is an error even when its description is empty or absent.
    void flowResultsReadTheirMessageDescriptionAndVerdict_data()
    {
        QTest::addColumn<QList<QJSValue>>("values");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("error");
        QTest::newRow("empty") << QList<QJSValue>{} << ""
                               << "" << false;
        QTest::newRow("text only") << QList<QJSValue>{QJSValue("x")} << "x"
                                   << "" << true;
        QTest::newRow("false first") << QList<QJSValue>{QJSValue(false)} << "false"
                                     << "" << false;
        QTest::newRow("message and description")
            << QList<QJSValue>{QJSValue("Неудалось найти заказ"), QJSValue("")} << "Неудалось найти заказ"
            << "" << true;
    }
    void flowResultsReadTheirMessageDescriptionAndVerdict()
    {
        QFETCH(QList<QJSValue>, values);
        const FlowResult result(values);
        QTEST(result.message(), "message");
        QTEST(result.description(), "description");
        QTEST(result.isError(), "error");
    }

private:
    // Owned here; builders get the bare pointer and live no longer than the case that makes them.
    std::unique_ptr<AppEnv> m_env;
};

KV_TEST_GUILESS_MAIN(TestWebSocketMessageBuilder)
#include "tst_websocketmessagebuilder.moc"
