/*
 * Checks the back office emulator from two sides: as an object inside the test process and as the
 * standalone program started as a child. Most requests go through the terminal's own client; where
 * that client would not send what the check needs, the tests build the request themselves or write
 * to a bare socket. Answers are then compared with what the emulator holds: its tenant's rows and
 * resources, its logs, or its record file. A new emulator and client stand behind each test, and
 * login() comes first wherever a request needs a token. The tests of the standalone program read
 * the port it prints and, to use the client, point the application's proxy at it.
 */
#include "backofficefixture.h"
#include "futurewait.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiexception.h"
#include "services/syncdb/websocket/peerelection.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>

namespace {

// Relative to the client's REST root: the emulator sees a call to it as
// "/terminal/v1/warehouse/writeoffs", the path the record file shows.
const QString Writeoffs = QStringLiteral("/warehouse/writeoffs");

// Takes the reply's body, so a second call on the same reply finds nothing. A body that is not a
// JSON object gives an empty object, whose "code" then reads as 0; the 404 rows of
// refusesStrangers expect that value.
QJsonObject readObject(QNetworkReply *reply)
{
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// Every header the terminal sends with one request or another.
const QList<QPair<QByteArray, QByteArray>> TerminalHeaders{
    {"X-App", "package"},         {"X-Version-Name", "1.0.3"}, {"X-Version-Code", "109"},
    {"X-Os-Version", "6.1"},      {"X-Os-Model", "debian"},    {"X-Architecture", "x86_64"},
    {"X-Screen-Width", "1920"},   {"X-Screen-Height", "1080"}, {"X-Screen-Dpi", "96"},
    {"X-Screen-Orientation", "2"}, {"X-Longitude", "0"},       {"X-Latitude", "0"},
    {"X-Thread-Pool", "8"},       {"Accept-Encoding", "gzip"},  {"Content-Type", "application/json"},
};

// One sync-db row for the "order" table, in the form the client sends. A recorded line holds the
// same two members plus "kind".
QJsonObject row(const QJsonObject &fields)
{
    return {{"table", "order"}, {"fields", fields}};
}

// Parses a file of one JSON object per line, in file order. A file that cannot be opened gives an
// empty list, so a caller cannot tell "never created" from "created but empty". A line that does
// not parse still counts, as an empty object.
QList<QJsonObject> readLines(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd())
        lines.append(QJsonDocument::fromJson(file.readLine()).object());
    return lines;
}

} // namespace

// State shared by the test functions is limited to the emulator and the client, and both are
// replaced between tests, so rows, faults and terminal states set by one do not reach the next.
class TestBackOfficeEmulator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and, for a data-driven one, before each of its
    // rows.
    void init()
    {
        m_backOffice = std::make_unique<BackOfficeFixture>();
        // The client comes from the fixture, so the fixture has to be made first.
        m_api = m_backOffice->newClient();
    }
    // Runs after a failed check too, since QVERIFY and QCOMPARE only return from the test
    // function.
    void cleanup()
    {
        // The client goes before the fixture that made it, the reverse of init().
        m_api.reset();
        m_backOffice.reset();
    }

    // A new terminal waits for approval; once approved it is told it is
    // registered and gets its token.
    void registrationFlow()
    {
        APIFuture future = m_api->requestRegistration("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("status").toString(), QStringLiteral("pending"));

        // Asking again while approval is pending is an error with a code of its own, not a second
        // "pending". waitFor() reports only that the future ended: it is true for this refused
        // request as well, which is why the failure is looked at separately.
        future = m_api->requestRegistration("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(failureOf<KVAPIException>(future)->code(), 1002);
        // A terminal still waiting for approval gets no token; here the HTTP status is what tells,
        // not a code.
        future = m_api->requestToken("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(failureOf<KVAPIException>(future)->httpStatus, 401);

        // Stands in for the approval in the back office: the state is set directly on the
        // emulator's tenant, as the client has no call for it here.
        m_backOffice->emulator().tenant().setTerminalState("pk-fresh", EmulatorTenant::TerminalState::Registered);
        future = m_api->requestRegistration("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(failureOf<KVAPIException>(future)->code(), 1003);
        future = m_api->requestToken("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QVERIFY(!future.result().value("access_token").toString().isEmpty());
        QCOMPARE(future.result().value("expires_in").toInt(), 3600);

        // Disabling works on a terminal that has already been given a token: its next token
        // request is refused.
        m_backOffice->emulator().tenant().setTerminalState("pk-fresh", EmulatorTenant::TerminalState::Disabled);
        future = m_api->requestToken("demo", "pk-fresh");
        QVERIFY(waitFor(future));
        QCOMPARE(failureOf<KVAPIException>(future)->code(), 1011);
    }

    // Rows a terminal sends are kept and handed to the next exchange; an
    // exchange from the last timestamp gets only what changed since.
    void syncDbKeepsRows()
    {
        login();
        // Only four fields are sent, for an order the seed already holds. The check on "number"
        // below, which is not among them, shows that the row is merged into the stored one and
        // does not replace it.
        const QJsonArray rows{QJsonObject{{"table", "order"},
                                          {"fields", QJsonObject{{"uuid", "7d1c2b3a-0000-4000-8000-000000005001"},
                                                                 {"status", "given"},
                                                                 // later than the seed's times, moved to now
                                                                 {"updated_at", QDateTime::currentSecsSinceEpoch() + 1000},
                                                                 {"updated_by", 101}}}}};
        APIFuture future = m_api->requestSyncDB(rows, -30, {"order"});
        QVERIFY(waitFor(future));
        const QJsonObject first = future.result();
        const QJsonArray orders = first.value("tables").toObject().value("order").toArray();
        // The updated order appears once, beside one other, so the sent row did not become a
        // third.
        QCOMPARE(orders.size(), 2);
        // Stays false if the order is absent from the answer, a case the checks inside the loop
        // would pass over.
        bool given = false;
        for (const QJsonValue &order : orders) {
            const QJsonObject o = order.toObject();
            if (o.value("uuid").toString().endsWith("5001")) {
                given = o.value("status").toString() == QLatin1String("given");
                QCOMPARE(o.value("number").toString(), QStringLiteral("17")); // the other fields stay
            }
        }
        QVERIFY(given);

        // The server's own timestamp from the first answer is the starting point of the next
        // exchange, so the two clocks need not agree.
        const qint64 timestamp = first.value("timestamp").toInteger();
        future = m_api->requestSyncDB({}, timestamp, {"order", "receipt_item"});
        QVERIFY(waitFor(future));
        // Nothing has changed since that timestamp, so neither of the two requested tables is
        // listed, not even as an empty array.
        QVERIFY(future.result().value("tables").toObject().isEmpty());
    }

    // Takes one write-off through its whole life: created, changed, read alone, read in the list,
    // deleted, and then deleted again.
    void restResources()
    {
        login();
        APIFuture future = m_api->requestCreate({{"number", "2"}, {"comment", "Бой посуды"}}, Writeoffs);
        QVERIFY(waitFor(future));
        const QString uuid = future.result().value("uuid").toString();
        QVERIFY(!uuid.isEmpty());

        future = m_api->requestPatch({{"comment", "Списание"}}, Writeoffs + "/" + uuid);
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("comment").toString(), QStringLiteral("Списание"));

        // The patch named only "comment"; reading "number" back shows that the other fields
        // survive a partial update.
        future = m_api->requestGet(Writeoffs + "/" + uuid);
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("number").toString(), QStringLiteral("2"));

        future = m_api->requestGet(Writeoffs + "?expand=createdBy&is_deleted=false&per_page=100");
        QVERIFY(waitFor(future));
        // One of the two is the write-off created above; the other was in the collection before
        // the test.
        QCOMPARE(future.result().value("items").toArray().size(), 2);

        future = m_api->requestDelete(Writeoffs + "/" + uuid);
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        // The second delete of the same object has to fail with the network error Qt gives for a
        // 404, so deleting is not silently repeatable.
        future = m_api->requestDelete(Writeoffs + "/" + uuid);
        QVERIFY(waitFor(future));
        const auto gone = failureOf<KVAPIException>(future);
        QVERIFY(gone);
        QCOMPARE(gone->error, int(QNetworkReply::ContentNotFoundError));
    }

    // "/v1/orders" takes a booking's order (create, partial update, delete);
    // a collection fault refuses or stalls the collection and its items alike.
    void ordersRefuseAndStall()
    {
        login();
        const QJsonObject booking{{"uuid", "b-1"}, {"tableBookingToTables", QJsonArray{QJsonObject{{"uuid", "l-1"}}}}};
        APIFuture future = m_api->requestCreate({{"uuid", "o-1"}, {"tableBooking", booking}}, "/orders");
        QVERIFY(waitFor(future));
        // The nested booking comes back as an object with its own uuid.
        QCOMPARE(future.result().value("tableBooking").toObject().value("uuid").toString(), QStringLiteral("b-1"));

        using Fault = BackOfficeEmulator::Fault;
        // The fault is set to apply twice: the patch of an item uses it once and the create on the
        // collection uses it the second time, which shows that one fault covers both kinds of
        // path.
        Fault refusal = Fault::reply(422, R"({"message":"Стол занят"})");
        refusal.times = 2;
        m_backOffice->emulator().addCollectionFault("/v1/orders", refusal);
        future = m_api->requestPatch({{"comment", "x"}}, "/orders/o-1");
        QVERIFY(waitFor(future));
        QVERIFY(failureOf<KVAPIException>(future));
        future = m_api->requestCreate({{"uuid", "o-2"}}, "/orders");
        QVERIFY(waitFor(future));
        QVERIFY(failureOf<KVAPIException>(future));
        // Still only "o-1": the refused create of "o-2" stored nothing.
        QCOMPARE(m_backOffice->emulator().tenant().resource("orders").size(), 1);

        m_backOffice->emulator().addCollectionFault("/v1/orders", Fault::hang());
        // A hanging request gets no answer, so the client's own timeout has to end it. 300 ms
        // keeps the test short; it applies to the client's later REST calls here too.
        m_api->setRestTimeoutMs(300);
        future = m_api->requestDelete("/orders/o-1");
        QVERIFY(waitFor(future));
        // Asked for as AppException, the wider type the tests use for a failure of whatever kind,
        // since no server answer stands behind a timeout.
        const auto stalled = failureOf<AppException>(future);
        QVERIFY(stalled);
        // The stalled delete was not carried out behind the client's back: the order is still
        // there.
        QCOMPARE(m_backOffice->emulator().tenant().resource("orders").size(), 1);

        // Without this the same delete could run into the hang again; with it, the delete goes
        // through and empties the collection.
        m_backOffice->emulator().clearFaults();
        future = m_api->requestDelete("/orders/o-1");
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        QVERIFY(m_backOffice->emulator().tenant().resource("orders").isEmpty());
    }

    void logsAndSyncOff()
    {
        login();
        QJsonArray logs;
        for (int i = 0; i < 100; ++i)
            logs.append(QJsonObject{{"message", QStringLiteral("[SYNC] op=sent status=ok n=%1").arg(i)}});
        // All the entries go in one call. The count in the answer is the number taken, and the
        // comparison with the emulator's log also checks their order, since JSON arrays compare
        // element by element.
        APIFuture future = m_api->requestSendLogs(logs);
        QVERIFY(waitFor(future));
        QCOMPARE(future.result().value("count").toInt(), 100);
        QCOMPARE(m_backOffice->emulator().logs(), logs);
        future = m_api->requestSyncOff();
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
    }

    // Requests must name the tenant and carry the identity headers.
    void refusesStrangers_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArrayList>("dropped");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("other tenant") << "other." + KVAPI::defaultHost() << QByteArrayList() << 404 << 0;
        QTest::newRow("other api host") << QStringLiteral("demo.example.org") << QByteArrayList() << 404 << 0;
        // Each of these rows leaves out a single header, so the code in the answer says which one
        // was missed: 1004, 1005 or 1006.
        QTest::newRow("no X-App") << "demo." + KVAPI::defaultHost() << QByteArrayList{"X-App"} << 422 << 1004;
        QTest::newRow("no version name") << "demo." + KVAPI::defaultHost() << QByteArrayList{"X-Version-Name"} << 422
                                         << 1005;
        QTest::newRow("no version code") << "demo." + KVAPI::defaultHost() << QByteArrayList{"X-Version-Code"} << 422
                                         << 1006;
        // The same request with nothing spoiled; it shows that the refusals above come from the
        // change in their row.
        QTest::newRow("all good") << "demo." + KVAPI::defaultHost() << QByteArrayList() << 200 << 0;
    }
    void refusesStrangers()
    {
        QFETCH(QString, host);
        QFETCH(QByteArrayList, dropped);
        QFETCH(int, status);
        QFETCH(int, code);
        QNetworkRequest request(QUrl(QStringLiteral("http://%1/terminal/v1/ping").arg(host)));
        // The value "1" serves for all three headers, and the "all good" row is accepted with it:
        // what is tested is whether they are present, not what they say.
        for (const QByteArray &name : QByteArrayList{"X-App", "X-Version-Name", "X-Version-Code"}) {
            if (!dropped.contains(name))
                request.setRawHeader(name, "1");
        }
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.post(request, QByteArray());
        // QTRY_VERIFY runs the event loop while it waits; without that the reply could not finish.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(readObject(reply).value("code").toInt(), code);
        delete reply;
    }

    // What a real server answers to requests the terminal must never send:
    // each row takes the terminal's full header set and spoils one thing.
    void strictAnswers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArrayList>("dropped");
        QTest::addColumn<QByteArray>("contentType"); // replaces application/json when set
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<int>("status");
        const QByteArrayList none;
        const QByteArray json = "application/json";
        // The unspoiled token request. With a 200 here, a 400 in a later token row is down to the
        // one thing that row changes.
        QTest::newRow("token as sent") << QByteArray("POST") << "/terminal/v1/oauth/token" << none << json << QByteArray() << 200;
        QTest::newRow("unknown path") << QByteArray("POST") << "/v1/nothing" << none << json << QByteArray() << 404;
        QTest::newRow("unknown resource") << QByteArray("GET") << "/v1/things" << none << json << QByteArray() << 404;
        QTest::newRow("outside /terminal") << QByteArray("POST") << "/v1/ping" << none << json << QByteArray() << 404;
        // A known path with the wrong method is 405, while a path that is not known is 404.
        QTest::newRow("ping by GET") << QByteArray("GET") << "/terminal/v1/ping" << none << json << QByteArray() << 405;
        QTest::newRow("token by PUT") << QByteArray("PUT") << "/terminal/v1/oauth/token" << none << json << QByteArray()
                                      << 405;
        QTest::newRow("collection deleted") << QByteArray("DELETE") << "/terminal/v1/warehouse/writeoffs" << none << json
                                            << QByteArray() << 405;
        // The content type given in this row is not used, as the header itself is dropped.
        QTest::newRow("token without content type")
            << QByteArray("POST") << "/terminal/v1/oauth/token" << QByteArrayList{"Content-Type"} << json << QByteArray()
            << 400;
        QTest::newRow("token as text") << QByteArray("POST") << "/terminal/v1/oauth/token" << none
                                       << QByteArray("text/plain") << QByteArray() << 400;
        QTest::newRow("token without device") << QByteArray("POST") << "/terminal/v1/oauth/token"
                                              << QByteArrayList{"X-Os-Model"} << json << QByteArray() << 400;
        QTest::newRow("token without environment") << QByteArray("POST") << "/terminal/v1/oauth/token"
                                                   << QByteArrayList{"X-Thread-Pool"} << json << QByteArray() << 400;
        QTest::newRow("registration without screen") << QByteArray("POST") << "/terminal/v1/registration"
                                                     << QByteArrayList{"X-Screen-Dpi"} << json << QByteArray() << 400;
        // Differs from "sync as sent" only in Accept-Encoding: an exchange whose answer may not be
        // compressed is refused.
        QTest::newRow("sync without gzip") << QByteArray("POST") << "/terminal/v2/sync-db?updated_after=0"
                                           << QByteArrayList{"Accept-Encoding"} << json << QByteArray() << 400;
        QTest::newRow("sync as sent") << QByteArray("POST") << "/terminal/v2/sync-db?updated_after=0" << none << json
                                      << QByteArray() << 200;
        // Only the header names brotli; the body stays the plain "[]" that the other sync rows
        // send.
        QTest::newRow("sync in brotli") << QByteArray("POST") << "/terminal/v2/sync-db?updated_after=0" << none << json
                                        << QByteArray("br") << 415;
        // The JSON content type that a token request must have is wrong for an upload.
        QTest::newRow("upload as json") << QByteArray("POST") << "/terminal/v1/uploads/dump" << none << json
                                        << QByteArray() << 400;
        // The content type is required even of a GET, which has no need of a body.
        QTest::newRow("rest without content type") << QByteArray("GET") << "/terminal/v1/warehouse/writeoffs"
                                                   << QByteArrayList{"Content-Type"} << json << QByteArray() << 400;
    }
    void strictAnswers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArrayList, dropped);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, encoding);
        QFETCH(int, status);
        // A valid token goes with every row, so a refusal is not caused by missing authorization.
        const QByteArray token = login().toUtf8();
        const QString host = "demo." + KVAPI::defaultHost();
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(host, path)));
        // Puts on the full header set except what the row drops; Content-Type takes the row's
        // value instead of the table's.
        for (const auto &[name, value] : TerminalHeaders) {
            if (!dropped.contains(name))
                request.setRawHeader(name, name == "Content-Type" ? contentType : value);
            else if (name == "Accept-Encoding") // left out, the network stack would put in its own
                request.setRawHeader(name, "identity");
        }
        request.setRawHeader("Authorization", "Bearer " + token);
        // An empty batch for sync-db and a token request for the rest. The GET and DELETE rows
        // carry that body too.
        QByteArray body = path.contains("sync-db") ? "[]" : R"({"grant_type": "uuid", "uuid": "pk-demo-0001"})";
        if (!encoding.isEmpty())
            request.setRawHeader("Content-Encoding", encoding);
        QNetworkAccessManager manager;
        // sendCustomRequest() takes the method as data and allows a body with it, so one call
        // serves all the rows.
        QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // A 405 also has to name the methods that the path does take.
        if (status == 405)
            QVERIFY(!reply->rawHeader("Allow").isEmpty());
        delete reply;
    }

    // A sync-db batch with a malformed row is refused whole with 422; the
    // well-formed rows beside it are not stored either, nor recorded.
    void malformedSyncRowsRefused_data()
    {
        QTest::addColumn<QJsonValue>("bad");
        // A complete set of fields, used where the fault lies in the row around them and not in
        // the fields.
        const QJsonObject good{{"uuid", "7d1c2b3a-0000-4000-8000-000000009001"}, {"updated_by", 1}};
        QTest::newRow("not an object") << QJsonValue("order");
        QTest::newRow("no table") << QJsonValue(QJsonObject{{"fields", good}});
        QTest::newRow("fields not an object") << QJsonValue(QJsonObject{{"table", "order"}, {"fields", "x"}});
        QTest::newRow("no updated_by") << QJsonValue(row({{"uuid", "7d1c2b3a-0000-4000-8000-000000009002"}}));
        // The same value as a valid row has, but as text: "1" is not accepted for 1.
        QTest::newRow("text updated_by")
            << QJsonValue(row({{"uuid", "7d1c2b3a-0000-4000-8000-000000009002"}, {"updated_by", "1"}}));
        // The row has its updated_by but no uuid to say which order it is about.
        QTest::newRow("no key") << QJsonValue(row({{"updated_by", 1}, {"status", "given"}}));
    }
    void malformedSyncRowsRefused()
    {
        QFETCH(QJsonValue, bad);
        QTemporaryDir dir;
        QVERIFY(m_backOffice->emulator().setRecordFile(dir.filePath("record.jsonl")));
        login();
        // Counted now and compared later, so the test does not depend on how many orders the seed
        // holds.
        const qsizetype before = m_backOffice->emulator().tenant().rows("order").size();
        // The good row stands first. An emulator that stored rows while still checking the batch
        // would already have kept it when it reached the bad one, and the count below would be one
        // higher.
        const QJsonArray rows{row({{"uuid", "7d1c2b3a-0000-4000-8000-000000009001"}, {"updated_by", 1}}), bad};
        const APIFuture future = m_api->requestSyncDB(rows, -30, {"order"});
        QVERIFY(waitFor(future));
        const auto failure = failureOf<KVAPIException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->error, int(QNetworkReply::UnknownContentError)); // 422
        QVERIFY(failure->description().startsWith("Malformed row"));
        QCOMPARE(m_backOffice->emulator().tenant().rows("order").size(), before);
        QVERIFY(readLines(dir.filePath("record.jsonl")).isEmpty());
    }

    // A Content-Length that is not a plain count is refused and the connection closed.
    void badContentLengthRefused_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::newRow("negative") << QByteArray("-5");
        // A lenient parser reads this as 5, which is exactly the length of the "hello" sent as the
        // body, so only a check that allows nothing but digits refuses it.
        QTest::newRow("signed") << QByteArray("+5");
        QTest::newRow("garbled") << QByteArray("5x");
        // Made of digits alone, so it is the size that is refused here and not the form.
        QTest::newRow("past the limit") << QByteArray("99999999999");
    }
    void badContentLengthRefused()
    {
        QFETCH(QByteArray, length);
        // A bare socket, because the network access manager would work out the Content-Length
        // itself.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_backOffice->port());
        QVERIFY(socket.waitForConnected());
        const QByteArray host = "demo." + KVAPI::defaultHost().toLatin1();
        socket.write("POST http://" + host + "/terminal/v1/ping HTTP/1.1\r\nHost: " + host
                     + "\r\nX-App: package\r\nX-Version-Name: 1.0.3\r\nX-Version-Code: 109\r\nContent-Length: " + length
                     + "\r\n\r\nhello");
        // Waits for the emulator to close the connection. What it sent before closing can still be
        // read from the socket afterwards.
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 400 "));
        // A request refused this early does not appear in the emulator's list of requests either.
        QVERIFY(m_backOffice->emulator().requests().isEmpty());
    }

    // A sync-db row received again value for value is a repeat of a delivery:
    // stored and recorded once. A REST object is addressed by its integer id too.
    void repeatsAreStoredOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("record.jsonl");
        QVERIFY(m_backOffice->emulator().setRecordFile(path));
        login();
        const QJsonObject fields{
            {"uuid", "7d1c2b3a-0000-4000-8000-000000009201"}, {"status", "given"}, {"updated_at", 100}, {"updated_by", 7}};
        QJsonObject changed = fields;
        changed.insert("status", "packaged");
        changed.insert("updated_at", 101);
        // Four deliveries, two records: the first is new, the second repeats it, the third differs
        // in status and time, and the fourth is the first once more. That last one is not recorded
        // although a newer version came in between.
        for (const QJsonObject &sent : {fields, fields, changed, fields})
            QVERIFY(waitFor(m_api->requestSyncDB({row(sent)}, -30)));
        const QList<QJsonObject> lines = readLines(path);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1).value("fields").toObject(), changed);

        APIFuture created = m_api->requestCreate({{"number", "4"}}, Writeoffs);
        QVERIFY(waitFor(created));
        // The id is given by the emulator on creation. The patch below uses it in the path where
        // other tests use the uuid.
        const qint64 id = created.result().value("id").toInteger();
        QVERIFY(id > 0);
        APIFuture patched = m_api->requestPatch({{"comment", "Бой"}}, Writeoffs + "/" + QString::number(id));
        QVERIFY(waitFor(patched));
        QCOMPARE(patched.result().value("comment").toString(), QStringLiteral("Бой"));
    }

    // --record: one JSON line per sync-db row and REST call accepted, none for a refused one.
    void recordsWhatItAccepts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("record.jsonl");
        QVERIFY(m_backOffice->emulator().setRecordFile(path));
        login();
        const QJsonObject first{{"uuid", "7d1c2b3a-0000-4000-8000-000000009101"}, {"updated_by", 7}};
        const QJsonObject second{{"uuid", "7d1c2b3a-0000-4000-8000-000000009102"}, {"updated_by", 7}};
        // Two rows in one exchange give two lines, in the order sent.
        QVERIFY(waitFor(m_api->requestSyncDB({row(first), row(second)}, -30)));
        APIFuture created = m_api->requestCreate({{"number", "3"}}, Writeoffs);
        QVERIFY(waitFor(created));
        QVERIFY(waitFor(m_api->requestGet(Writeoffs + "?per_page=100")));
        QVERIFY(waitFor(m_api->requestDelete(Writeoffs + "/no-such-uuid"))); // 404: not recorded

        const QList<QJsonObject> lines = readLines(path);
        // Two sync-db rows, the create and the list request make four; the delete that found
        // nothing adds no line.
        QCOMPARE(lines.size(), 4);
        // The whole object is compared, so a recorded row has these three members and no others.
        QCOMPARE(lines.at(0), (QJsonObject{{"kind", "sync-db"}, {"table", "order"}, {"fields", first}}));
        QCOMPARE(lines.at(1).value("fields").toObject(), second);
        QCOMPARE(lines.at(2).value("kind").toString(), QStringLiteral("rest"));
        QCOMPARE(lines.at(2).value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(lines.at(2).value("path").toString(), QStringLiteral("/terminal/v1/warehouse/writeoffs"));
        QCOMPARE(lines.at(2).value("status").toInt(), 201);
        QCOMPARE(lines.at(2).value("body").toObject(), (QJsonObject{{"number", "3"}}));
        QCOMPARE(lines.at(3).value("method").toString(), QStringLiteral("GET"));
        // The query is kept apart from the path and without its question mark.
        QCOMPARE(lines.at(3).value("query").toString(), QStringLiteral("per_page=100"));
    }

    // The program for local runs: a seed file, the port it prints, and the
    // terminal's client talking to it.
    void standaloneProgram()
    {
        QTemporaryDir dir;
        QFile seed(dir.filePath("seed.json"));
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write(R"({"domain": "cafe", "point": {"uuid": "p1", "is_active": true},
                       "terminals": [{"uuid": "t-1", "state": "registered"}],
                       "tables": {"hall": [{"id": 1, "uuid": "h1", "name": "Терраса"}]}})");
        // Closing writes out what QFile still buffers; the program started next has to find the
        // whole seed.
        seed.close();

        QProcess program;
        const quint16 port = startProgram(program, {"--data", seed.fileName(), "--api-host", "backoffice.test",
                                                    "--record", dir.filePath("record.jsonl")});
        QVERIFY(port > 0);

        // With an HTTP proxy the host name is not looked up by the client, so
        // "cafe.backoffice.test" need not exist: the request goes to the program's port with the
        // name in it. The setting holds for the whole process and so reaches the client made in
        // init().
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port));
        m_api->setHost("backoffice.test");
        APIFuture future = m_api->requestToken("cafe", "t-1");
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        const QJsonObject sent{{"uuid", "7d1c2b3a-0000-4000-8000-000000009201"}, {"updated_by", 7}};
        // Sends a row for "order" but asks for "hall": the record shows what was taken in, the
        // answer what was asked for.
        future = m_api->requestSyncDB({row(sent)}, -30, {"hall"});
        QVERIFY(waitFor(future));
        // Read while the program is still running, so a line has to be in the file by the time the
        // exchange is answered.
        QCOMPARE(readLines(dir.filePath("record.jsonl")),
                 QList<QJsonObject>({{{"kind", "sync-db"}, {"table", "order"}, {"fields", sent}}}));
        QCOMPARE(future.result().value("tables").toObject().value("hall").toArray().first().toObject().value("name"),
                 QJsonValue("Терраса"));

        // The program serves until it is stopped. Waiting for its end keeps the QProcess from
        // being destroyed while the child still runs.
        program.kill();
        QVERIFY(program.waitForFinished());

        QProcess broken;
        // A seed that cannot be read ends the program with code 2, the same as a bad option value.
        broken.start(ProgramPath, {"--data", dir.filePath("missing.json")});
        QVERIFY(broken.waitForFinished());
        QCOMPARE(broken.exitCode(), 2);
    }

    // A seed file's order times are moved to now, as the built-in seed's are:
    // the newest five minutes back; --keep-seed-times keeps them as written.
    void seedFileTimes_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("moved");
        QTest::newRow("moved to now") << QStringList() << true;
        QTest::newRow("kept") << QStringList{"--keep-seed-times"} << false;
    }
    void seedFileTimes()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, moved);
        // Equal to the newest updated_at in the seed below, the time that ends up five minutes
        // back when the seed is moved.
        const qint64 written = 1600000000; // September 2020
        QTemporaryDir dir;
        QFile seed(dir.filePath("seed.json"));
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write(R"({"domain": "cafe", "point": {"uuid": "p1", "is_active": true},
                       "terminals": [{"uuid": "t-1", "state": "registered"}],
                       "tables": {"order": [{"uuid": "o1", "created_at": 1599999000, "updated_at": 1600000000},
                                            {"uuid": "o2", "created_at": 1599990000, "updated_at": 1599990000}]}})");
        seed.close();
        QProcess program;
        const quint16 port = startProgram(program, QStringList{"--data", seed.fileName(), "--api-host", "backoffice.test"}
                                                       + options);
        QVERIFY(port > 0);

        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port));
        m_api->setHost("backoffice.test");
        QVERIFY(waitFor(m_api->requestToken("cafe", "t-1")));
        APIFuture future = m_api->requestSyncDB({}, -30, {"order"});
        QVERIFY(waitFor(future));
        program.kill();
        QVERIFY(program.waitForFinished());

        // Keyed by uuid, so the order of the rows in the answer does not matter.
        QHash<QString, QJsonObject> orders;
        for (const QJsonValue &order : future.result().value("tables").toObject().value("order").toArray())
            orders.insert(order.toObject().value("uuid").toString(), order.toObject());
        QCOMPARE(orders.size(), 2);
        // How far the seed's times should have moved. The expected updated_at of "o1" is written +
        // shift, that is now - 300 when moved and 1600000000 when kept. The 60 seconds allowed
        // below cover the time between the program's start and this reading of the clock.
        const qint64 shift = moved ? QDateTime::currentSecsSinceEpoch() - 300 - written : 0;
        // Moved together: the gaps between them stay as written.
        QVERIFY(qAbs(orders["o1"].value("updated_at").toInteger() - written - shift) <= 60);
        QCOMPARE(orders["o1"].value("updated_at").toInteger() - orders["o1"].value("created_at").toInteger(), 1000);
        QCOMPARE(orders["o1"].value("updated_at").toInteger() - orders["o2"].value("updated_at").toInteger(), 10000);
    }

    // --freeze-after-sync 0 leaves even the first request unanswered; 1 answers it.
    void freezeAfterSync_data()
    {
        QTest::addColumn<QString>("exchanges");
        QTest::addColumn<bool>("answered");
        QTest::newRow("0: frozen at once") << "0" << false;
        QTest::newRow("1: the first answered") << "1" << true;
    }
    void freezeAfterSync()
    {
        QFETCH(QString, exchanges);
        QFETCH(bool, answered);
        QProcess program;
        const quint16 port = startProgram(program, {"--freeze-after-sync", exchanges});
        QVERIFY(port > 0);
        QTcpSocket socket;
        // A socket otherwise takes the application's proxy, which other tests here set to the port
        // of a program since stopped.
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected());
        // The identity headers are left out on purpose of brevity only in effect: whatever status
        // comes back counts, since the test asks whether there is an answer and not which one.
        socket.write("POST /terminal/v1/ping HTTP/1.1\r\nHost: demo." + KVAPI::defaultHost().toUtf8()
                     + "\r\nContent-Length: 0\r\n\r\n");
        if (answered) {
            QTRY_VERIFY(socket.bytesAvailable() > 0);
            QVERIFY(socket.readAll().startsWith("HTTP/1.1 "));
        } else {
            // Nothing comes, however long the client waits; a while is enough to see none.
            QTest::qWait(500);
            // qWait() ran the event loop meanwhile, so bytes that had arrived would be counted
            // here.
            QCOMPARE(socket.bytesAvailable(), 0);
        }
        program.kill();
        QVERIFY(program.waitForFinished());
    }

    // A count that is not a whole number stops the program with a message naming the option.
    void freezeAfterSyncRefused_data()
    {
        QTest::addColumn<QString>("exchanges");
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("negative") << "-1";
        QTest::newRow("word") << "never";
    }
    void freezeAfterSyncRefused()
    {
        QFETCH(QString, exchanges);
        QProcess program;
        // Started directly and not through startProgram(), which would wait for a port line that a
        // refused start does not print.
        program.start(ProgramPath, {"--freeze-after-sync", exchanges});
        QVERIFY(program.waitForFinished());
        QCOMPARE(program.exitCode(), 2);
        const QByteArray message = program.readAllStandardError();
        // The message has to repeat the value given as well as the option's name.
        QVERIFY2(message.contains("--freeze-after-sync") && message.contains(exchanges.toUtf8()), message.constData());
    }

    // The demo tenant's "terminal" configuration document gives each of its
    // terminals a user id of its own, so two of them elect the same master.
    void demoTerminalsElectOneMaster()
    {
        const int first = terminalUserId(BackOfficeFixture::Terminal);
        const int second = terminalUserId("pk-demo-0002");
        // Rules out the -1 of a failed lookup first; otherwise one failed terminal would still
        // pass as "different".
        QVERIFY(first >= 0 && second >= 0);
        QVERIFY(first != second);
        // Each side names itself first and the other as its peer, as two terminals would from
        // their own point of view; the winner must not depend on which of them asks.
        QCOMPARE(PeerElection::winner(first, {second}), PeerElection::winner(second, {first}));
    }

private:
    // The user id the terminal's "terminal" configuration document carries, or -1.
    int terminalUserId(const QString &terminal)
    {
        // The token request decides as which terminal the client makes the exchange that follows.
        if (!waitFor(m_api->requestToken("demo", terminal)))
            return -1;
        APIFuture future = m_api->requestSyncDB({}, 0, {"config"});
        if (!waitFor(future))
            return -1;
        // The document is JSON text inside the row's "value" string, so it has to be parsed a
        // second time. A user_id that is absent or not a number gives -1, as does a table without
        // a "terminal" key.
        for (const QJsonValue &row : future.result().value("tables").toObject().value("config").toArray()) {
            if (row.toObject().value("key").toString() == QLatin1String("terminal"))
                return QJsonDocument::fromJson(row.toObject().value("value").toString().toUtf8())
                    .object()
                    .value("user_id")
                    .toInt(-1);
        }
        return -1;
    }

    // The program is taken from the build folder, so it has to be built before these tests run.
    static inline const QString ProgramPath =
        QStringLiteral(KV_BINARY_DIR "/tools/backoffice-emulator/korvantis-backoffice-emulator");

    // Starts the program on a free port with these arguments; the port it prints, or 0.
    static quint16 startProgram(QProcess &program, const QStringList &arguments)
    {
        // Port 0 lets the system choose a free one, which is why the number has to be read from
        // the output. A caller that gets a port also has to stop the program.
        program.start(ProgramPath, QStringList{"--port", "0"} + arguments);
        if (!program.waitForStarted())
            return 0;
        // Output can arrive in pieces, so this waits for a whole line. The ten seconds apply to
        // each wait, not to the total, and a program that ends without printing one breaks the
        // loop with 0.
        while (!program.canReadLine()) {
            if (!program.waitForReadyRead(10000))
                return 0;
        }
        // "port 40123" gives 40123: the five characters skipped are the word and its space. A
        // first line of another form, or one with no number after it, gives 0.
        const QByteArray line = program.readLine().trimmed();
        return line.startsWith("port ") ? quint16(line.mid(5).toUInt()) : 0;
    }

    // Gets a token for the fixture's terminal through the shared client. Most callers ignore the
    // result and need only the client's signed-in state; strictAnswers puts the token into its own
    // header.
    QString login()
    {
        const APIFuture future = m_api->requestToken("demo", BackOfficeFixture::Terminal);
        // QVERIFY cannot be used in a function that returns a value, and it would leave only this
        // function, so a failed login stops the whole test program.
        if (!waitFor(future) || failureOf<AppException>(future))
            qFatal("token request failed");
        return future.result().value("access_token").toString();
    }

    // Declared before the client, so that the client is destroyed first here as well, in the same
    // order as in cleanup().
    std::unique_ptr<BackOfficeFixture> m_backOffice;
    std::unique_ptr<KVAPI> m_api;
};

KV_TEST_GUILESS_MAIN(TestBackOfficeEmulator)
#include "tst_backofficeemulator.moc"
