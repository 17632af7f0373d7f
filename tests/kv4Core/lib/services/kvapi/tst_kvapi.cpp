/*
 * Drives a KVAPI client against emulated back offices over HTTP and checks both the bytes it sends
 * and the results, exceptions and signals it gives back. Each test gets a fresh fixture and
 * client, takes a token through login() where the request needs one, plants a fault or changes the
 * emulator's state, then issues a request and waits for its future before reading it. The
 * fixture's emulator is reached through the application proxy and answers whole HTTP replies;
 * tests that need broken, redirected or endless replies call loginAt() to move the client to a
 * RawHttpServer. Table-driven tests name their request by a string, which operation() turns into a
 * call. Faults and spies are set after the login, or the login itself would trip them.
 */
#include "backofficefixture.h"
#include "futurewait.h"
#include "logcapture.h"
#include "rawhttpserver.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiexception.h"
#include "shared/kktlogsarchive/gzip.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <atomic>
#include <functional>

namespace {

// Has no version prefix: the client puts "/terminal/v1" in front, so the emulator sees
// "/terminal/v1/warehouse/writeoffs".
const QString Writeoffs = QStringLiteral("/warehouse/writeoffs");
// The patch and delete operations address this row, and requestShapes expects both to succeed, so
// the emulator's seed data must hold it.
const QString SeedWriteoff = QStringLiteral("a0b1c2d3-0000-4000-8000-00000000a001");
// The seed data must hold exactly one order for this client, number 17, on one page;
// clientOrders() checks these values.
const QString SeedClient = QStringLiteral("c1e2d3f4-0000-4000-8000-00000000c001");

// Text that is not a JSON object, such as an array or broken JSON, gives an empty object. An
// expected value of "{}" therefore stands for "nothing readable" as well as for a real empty
// object.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// QJsonObject keeps its keys sorted, so two equal objects give the same bytes whatever order they
// were written in. Comparing request bodies as text depends on this.
QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A JSON array of one well-formed sync-db row whose compact text is exactly
// `size` bytes (the row's comment takes up the rest).
QJsonArray arrayOfSize(int size)
{
    // Builds the same row each time, differing only in the length of the comment. The padding
    // letter needs no escaping in JSON, so each one adds exactly one byte.
    const auto rows = [](int padding) {
        return QJsonArray{QJsonObject{
            {"table", "order"},
            {"fields", QJsonObject{{"uuid", "7d1c2b3a-0000-4000-8000-000000005001"},
                                   {"updated_by", 101},
                                   {"comment", QString(padding, QLatin1Char('a'))}}}}};
    };
    // Measures the row with an empty comment and pads the difference. The frame is 106 bytes, so a
    // size of 1024 gets 918 letters; a size below 106 cannot be reached.
    const qsizetype frame = QJsonDocument(rows(0)).toJson(QJsonDocument::Compact).size();
    return rows(int(size - frame));
}

// A gzip stream of `size` zero bytes, made piecewise: a bomb of a few
// hundred kilobytes that inflates to `size`.
QByteArray gzipOfZeros(qint64 size)
{
    // Zero-initialised so that zlib uses its default allocators.
    z_stream stream{};
    // A window of 15 bits plus 16 makes zlib write a gzip header and trailer instead of its own
    // format.
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // One block of 1 MiB is fed again and again, so memory use stays small however large the size
    // is.
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char chunk[1 << 16];
    // There is no condition here: the loop ends when deflate reports the end of the stream. With a
    // size of 0 the first pass already finishes and gives a valid empty stream.
    for (qint64 left = size; ;) {
        const qint64 piece = std::min<qint64>(left, zeros.size());
        left -= piece;
        // The input pointer goes back to the start of the same block on each pass. zlib may
        // declare it as non-const, hence the cast, but deflate only reads from it.
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(piece);
        // The last piece must be sent with Z_FINISH, which flushes what is pending and writes the
        // trailer. For 2.5 MiB the pieces are 1, 1 and 0.5 MiB, and the third one finishes.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        // A completely filled output buffer may mean that more output is waiting, so deflate is
        // called again until it leaves room. By then it has also taken the whole input piece,
        // which the next pass relies on.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(chunk);
            stream.avail_out = sizeof chunk;
            status = deflate(&stream, flush);
            // avail_out is what deflate left unused, so the difference is the number of bytes
            // written in this call.
            out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        } while (stream.avail_out == 0);
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// The operations whose reply a caller reads (the others are judged by their
// status and by arriving whole).
bool readsReply(const QString &op)
{
    // Left out are registration, ping, logs, syncOff and upload. For those cutRepliesFail()
    // expects success even when the reply's JSON stops halfway.
    static const QStringList read{"token", "refresh", "sync", "get", "create", "patch", "delete", "clientOrders"};
    return read.contains(op);
}

// Every operation, by name, with the token ones first.
const QStringList AllOperations{"token",  "refresh", "registration", "ping",   "logs",   "sync",        "syncOff",
                                "upload", "get",     "create",       "patch", "delete", "clientOrders"};

using Operation = std::function<APIFuture(KVAPI &)>;

} // namespace

// Registers the type with Qt's meta-type system, since badReplies_data() stores a Fault in a table
// column and badReplies() fetches it back.
Q_DECLARE_METATYPE(BackOfficeEmulator::Fault)
Q_DECLARE_METATYPE(RawHttpServer::End)

class TestKVAPI : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data table, so no
    // token, fault or recorded request carries over from one row to the next.
    void init()
    {
        m_backOffice = std::make_unique<BackOfficeFixture>();
        m_api = m_backOffice->newClient();
        // The directory belongs to the test object, not to one test, so its files stay between
        // tests; writeFile() overwrites a file of the same name.
        QVERIFY(m_files.isValid());
    }
    void cleanup()
    {
        // The client goes before the fixture that made it, so it never outlives the server it
        // talks to.
        m_api.reset();
        m_backOffice.reset();
    }

    // ---- the catalogue -----------------------------------------------------------

    void requestShapes_data()
    {
        // "bearer" means an Authorization header, "device" the operating system headers, and
        // "environment" the thread pool, screen and position headers. An empty content type means
        // that the header must be missing. Paths leave out the "/terminal" prefix, which the test
        // adds.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("bearer");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("environment");
        const QByteArray js = "application/json";
        QTest::newRow("token") << "token" << QByteArray("POST") << "/v1/oauth/token" << false << js << true << true;
        QTest::newRow("registration") << "registration" << QByteArray("POST") << "/v1/registration"
            << false << js << true << true;
        // A refresh shares its address with the token request but does not send the environment
        // headers.
        QTest::newRow("refresh") << "refresh" << QByteArray("POST") << "/v1/oauth/token"
            << false << js << true << false;
        // The ping goes out with neither a token nor a content type, so it needs no valid login.
        QTest::newRow("ping") << "ping" << QByteArray("POST") << "/v1/ping" << false << QByteArray() << false << false;
        QTest::newRow("logs") << "logs" << QByteArray("POST") << "/v1/logs" << true << js << false << false;
        QTest::newRow("sync") << "sync" << QByteArray("POST") << "/v2/sync-db" << true << js << false << false;
        QTest::newRow("syncOff") << "syncOff" << QByteArray("POST") << "/v1/sync-off" << true << js << false << false;
        // Just the start of the header can be given here, because a multipart type goes on with a
        // boundary that changes.
        QTest::newRow("upload") << "upload" << QByteArray("POST") << "/v1/uploads/dump"
            << true << QByteArray("multipart/form-data") << false << false;
        QTest::newRow("get") << "get" << QByteArray("GET") << "/v1/warehouse/writeoffs" << true << js << false << false;
        QTest::newRow("create") << "create" << QByteArray("POST") << "/v1/warehouse/writeoffs"
            << true << js << false << false;
        QTest::newRow("patch") << "patch" << QByteArray("PATCH") << "/v1/warehouse/writeoffs/" + SeedWriteoff
            << true << js << false << false;
        QTest::newRow("delete") << "delete" << QByteArray("DELETE") << "/v1/warehouse/writeoffs/" + SeedWriteoff
            << true << js << false << false;
        QTest::newRow("clientOrders") << "clientOrders" << QByteArray("GET") << "/v1/orders"
            << true << js << false << false;
    }
    // Address, verb and header sets of every request; the support header
    // appears on all of them once support mode is on, and never before.
    void requestShapes()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, bearer);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, device);
        QFETCH(bool, environment);
        // Login comes first even for rows without a bearer: it gives the client its domain, the
        // refresh token for the refresh row, and the access token that the bearer rows are
        // compared with.
        const QJsonObject token = login();
        m_api->setScreen(1920, 1080, 96.0, 2);
        m_api->setCoordinates(55.755826, 37.6173);
        BackOfficeEmulator &emulator = m_backOffice->emulator();

        // The order matters: support mode is switched on for the second pass and not switched off
        // again, so the pass without the header has to run first.
        for (const bool support : {false, true}) {
            if (support)
                m_api->enableSupportMode();
            // Drops the login and the previous pass from the record, so that the count below
            // covers this one request.
            emulator.clearRequests();
            APIFuture future = operation(op)(*m_api);
            QVERIFY(waitFor(future));
            // The second pass repeats the same operation on the same emulator, for example a
            // delete of a row already deleted, so just the first pass has to succeed. The headers
            // are checked in both.
            if (!support)
                QVERIFY2(!failureOf<AppException>(future), qPrintable(op));
            // A second entry would mean a hidden refresh or a repeated send.
            QCOMPARE(emulator.requests().size(), 1);
            const HttpRequest request = emulator.requests().first();

            QCOMPARE(request.method, method);
            QCOMPARE(request.path, QStringLiteral("/terminal") + path);
            // The host is the domain given at login in front of the client's default host, even
            // though the connection itself goes to the local fixture.
            QCOMPARE(request.host, ("demo." + KVAPI::defaultHost()).toLatin1());
            QCOMPARE(request.header("X-Version-Name"), QByteArray("1.0.3"));
            QCOMPARE(request.header("X-Version-Code"), QByteArray("109"));
            QCOMPARE(request.header("X-App"), QByteArray("package"));
            // Presence is checked apart from the value, so a header sent with an empty value in
            // normal mode would also fail.
            QCOMPARE(request.hasHeader("X-Support-Mode"), support);
            if (support)
                QCOMPARE(request.header("X-Support-Mode"), QByteArray("1"));
            QCOMPARE(request.hasHeader("Authorization"), bearer);
            if (bearer)
                QCOMPARE(request.header("Authorization"),
                         "Bearer " + token.value(QLatin1String("access_token")).toString().toLatin1());
            // Every request names its coding, so the network stack never inflates behind the client.
            QCOMPARE(request.header("Accept-Encoding"), QByteArray("gzip"));
            // An empty expected type matches any value here; the next check is what makes the ping
            // row demand that the header is absent.
            QVERIFY(request.header("Content-Type").startsWith(contentType));
            QCOMPARE(request.hasHeader("Content-Type"), !contentType.isEmpty());
            QCOMPARE(request.hasHeader("X-Os-Version"), device);
            QCOMPARE(request.hasHeader("X-Architecture"), device);
            QCOMPARE(request.hasHeader("X-Os-Model"), device);
            QCOMPARE(request.hasHeader("X-Thread-Pool"), environment);
            // Numbers are sent in their short form: 96.0 becomes "96", and the latitude 55.755826
            // is rounded to six significant digits, "55.7558".
            if (environment) {
                QCOMPARE(request.header("X-Screen-Width"), QByteArray("1920"));
                QCOMPARE(request.header("X-Screen-Height"), QByteArray("1080"));
                QCOMPARE(request.header("X-Screen-Dpi"), QByteArray("96"));
                QCOMPARE(request.header("X-Screen-Orientation"), QByteArray("2"));
                QCOMPARE(request.header("X-Latitude"), QByteArray("55.7558"));
                QCOMPARE(request.header("X-Longitude"), QByteArray("37.6173"));
            }
        }
    }

    // Follows one client through token, refresh and registration, comparing each body as exact
    // text, so an extra or renamed member fails the test.
    void tokenAndRefreshBodies()
    {
        const QJsonObject token = login();
        const HttpRequest tokenRequest = m_backOffice->emulator().requests().last();
        // Exact text can be compared because the JSON is compact and its keys are sorted. The id
        // in it must be the fixture's terminal, which login() sends.
        QCOMPARE(tokenRequest.body, QByteArray(R"({"grant_type":"uuid","uuid":"pk-demo-0001"})"));
        QVERIFY(m_api->hasValidToken());

        // The call takes no argument: the client has to send the refresh token it kept from the
        // login reply.
        const APIFuture refresh = m_api->requestRefresh();
        QVERIFY(waitFor(refresh));
        QCOMPARE(m_backOffice->emulator().requests().last().body,
                 compactJson({{"grant_type", "refresh_token"}, {"refresh_token", token.value("refresh_token")}}));
        // The emulator must issue a new access token on refresh. Other tests tell a refreshed
        // token from the old one by this difference.
        QVERIFY(refresh.result().value("access_token").toString() != token.value("access_token").toString());

        const APIFuture registration = m_api->requestRegistration("demo", "pk-new-terminal");
        QVERIFY(waitFor(registration));
        QCOMPARE(m_backOffice->emulator().requests().last().body, QByteArray(R"({"uuid":"pk-new-terminal"})"));
        // An id the emulator does not know is not an error when registering: the request succeeds
        // and its status says that it is pending.
        QCOMPARE(registration.result().value("status").toString(), QStringLiteral("pending"));
    }

    // Batches of 1024 bytes or more go out gzip-compressed; REST bodies never.
    void bodyCompression_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("compressed");
        // The pairs 1023 and 1024 stand on either side of the threshold, so a comparison that is
        // off by one fails a row.
        QTest::newRow("logs 1023") << "logs" << 1023 << false;
        QTest::newRow("logs 1024") << "logs" << 1024 << true;
        QTest::newRow("sync 1023") << "sync" << 1023 << false;
        QTest::newRow("sync 1024") << "sync" << 1024 << true;
        QTest::newRow("sync 50000") << "sync" << 50000 << true;
        // The size is far above the threshold on purpose, to show that the kind of request decides
        // here and not the length.
        QTest::newRow("create 5000") << "create" << 5000 << false;
        QTest::newRow("patch 5000") << "patch" << 5000 << false;
    }
    void bodyCompression()
    {
        QFETCH(QString, op);
        QFETCH(int, size);
        QFETCH(bool, compressed);
        login();
        QByteArray expected;
        APIFuture future;
        // These two operations take an array, so the size in the table is the exact length of the
        // body.
        if (op == QLatin1String("logs") || op == QLatin1String("sync")) {
            const QJsonArray body = arrayOfSize(size);
            expected = QJsonDocument(body).toJson(QJsonDocument::Compact);
            future = op == QLatin1String("logs") ? m_api->requestSendLogs(body) : m_api->requestSyncDB(body, 0);
        } else {
            // Here the size is the length of the comment alone. The frame {"comment":""} adds 14
            // bytes, so a size of 5000 gives a body of 5014.
            const QJsonObject body{{"comment", QString(size, QLatin1Char('b'))}};
            expected = compactJson(body);
            future = op == QLatin1String("create") ? m_api->requestCreate(body, Writeoffs)
                                                   : m_api->requestPatch(body, Writeoffs + "/" + SeedWriteoff);
        }
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        const HttpRequest request = m_backOffice->emulator().requests().last();
        QCOMPARE(request.header("Content-Encoding") == "gzip", compressed);
        // body holds the text after decoding and must match whether or not it was compressed;
        // rawBody holds the bytes as they travelled, which must be fewer when compressed.
        QCOMPARE(request.body, expected);
        if (compressed)
            QVERIFY(request.rawBody.size() < expected.size());
    }

    void syncQuery_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<qlonglong>("updatedAfter");
        // The value is negative on purpose: it has to arrive in the query unchanged.
        QTest::newRow("no tables") << QStringList() << qlonglong(-30);
        // The tables are listed against alphabetical order, so a client that sorted them would
        // fail the comparison.
        QTest::newRow("two tables in list order") << QStringList{"user_general", "order"} << qlonglong(-1);
    }
    void syncQuery()
    {
        QFETCH(QStringList, tables);
        QFETCH(qlonglong, updatedAfter);
        login();
        const APIFuture future = m_api->requestSyncDB({}, updatedAfter, tables);
        QVERIFY(waitFor(future));
        const HttpRequest request = m_backOffice->emulator().requests().last();
        // A list of pairs, not a map, because the same key is repeated and the order counts. The
        // second row gives return_only[]=user_general, return_only[]=order, updated_after=-1.
        QList<QPair<QString, QString>> expected;
        for (const QString &table : tables)
            expected.append({QStringLiteral("return_only[]"), table});
        expected.append({QStringLiteral("updated_after"), QString::number(updatedAfter)});
        // Full decoding is needed since the brackets of "return_only[]" may travel
        // percent-encoded.
        QCOMPARE(request.query.queryItems(QUrl::FullyDecoded), expected);
        QCOMPARE(request.body, QByteArray("[]"));
        // The seed rows come back for the tables asked for, and only those.
        const QJsonObject result = future.result();
        QVERIFY(result.value("timestamp").toInteger() > 0);
        // keys() returns the names sorted, which is why "order" comes before "user_general" below
        // although it was asked for second.
        const QStringList returned = result.value("tables").toObject().keys();
        // Without a table list the reply is not filtered; finding a table that neither row asks
        // for is enough to show that.
        if (tables.isEmpty())
            QVERIFY(returned.contains("receipt_item"));
        else
            QCOMPARE(returned, QStringList({"order", "user_general"}));
    }

    // First reads the seeded order through the emulator, then replaces the reply to check what the
    // client makes of one that lacks the expected members.
    void clientOrders()
    {
        login();
        APIFuture future = m_api->requestClientOrders(1, SeedClient);
        QVERIFY(waitFor(future));
        const QJsonObject result = future.result();
        // The result holds exactly these two members: the client passes on its own shape, not the
        // raw reply.
        QCOMPARE(result.keys(), QStringList({"orders", "pagesCount"}));
        QCOMPARE(result.value("pagesCount").toInt(), 1);
        QCOMPARE(result.value("orders").toArray().size(), 1);
        QCOMPARE(result.value("orders").toArray().first().toObject().value("number").toString(), QStringLiteral("17"));
        const HttpRequest request = m_backOffice->emulator().requests().last();
        // The list is compared character by character, so a change to the relations that the
        // client asks for has to be repeated here.
        QCOMPARE(request.query.queryItemValue("expand"),
                 QStringLiteral("table.hall,createdBy.userGeneral,shift,table, table.hall,discount,typePayment,"
                                "receipts,receipts.receiptItems,receipts.receiptPayments,receipts.recipeItems,"
                                "receipts.discount,receipts.receiptPayments.paymentType,receipts.legalEntity,"
                                "receipts.receiptItems.menu,receipts.receiptItems.menu.nomenclature.measurementUnit"));
        QCOMPARE(request.query.queryItemValue("sort"), QStringLiteral("-created_at"));
        QCOMPARE(request.query.queryItemValue("is_deleted"), QStringLiteral("false"));

        // A reply without "_meta" and "items" still has both members.
        m_backOffice->emulator().addFault("/v1/orders", BackOfficeEmulator::Fault::reply(
                                                            200, gzipCompress(R"({"other": 1})", 6),
                                                            {{"Content-Encoding", "gzip"}}));
        // The missing list becomes an empty array and the missing count 0, so a caller can read
        // both without checking that they exist.
        future = m_api->requestClientOrders(2, SeedClient);
        QVERIFY(waitFor(future));
        QCOMPARE(future.result(), json(R"({"orders": [], "pagesCount": 0})"));
    }

    // A client uuid cannot add or replace query items.
    void clientUuidStaysOneQueryValue()
    {
        login();
        // Unescaped, this value would add a second page item and a second client_uuid item to the
        // query. The & and = signs must therefore be encoded.
        const QString hostile = QStringLiteral("x&page=9&client_uuid=y");
        const APIFuture future = m_api->requestClientOrders(1, hostile);
        QVERIFY(waitFor(future));
        const HttpRequest request = m_backOffice->emulator().requests().last();
        // All values of the key are fetched, not just the first, so an added duplicate would show
        // up here.
        QCOMPARE(request.query.allQueryItemValues("page"), QStringList{"1"});
        // Decoded, the single value must equal the input, which shows that it was encoded and not
        // cut or stripped.
        QCOMPARE(request.query.allQueryItemValues("client_uuid", QUrl::FullyDecoded), QStringList{hostile});
    }

    void uploadParts()
    {
        login();
        // QMap sorts by key, so "file_db" is sent before "file_log" although it is written second.
        const QMap<QString, QString> paths{{"file_log", writeFile("logs.db", "log bytes")},
                                           {"file_db", writeFile("point.db", QByteArray(70000, 'p'))}};
        const APIFuture future = m_api->requestUpload("db-and-log", paths);
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        const QList<BackOfficeEmulator::Upload> uploads = m_backOffice->emulator().uploads();
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(uploads.at(0).field, QStringLiteral("file_db")); // key order
        QCOMPARE(uploads.at(0).fileName, QStringLiteral("point.db"));
        QCOMPARE(uploads.at(0).content, QByteArray(70000, 'p'));
        QCOMPARE(uploads.at(1).field, QStringLiteral("file_log"));
        QCOMPARE(uploads.at(1).content, QByteArray("log bytes"));
        // The type passed to requestUpload() arrives with the file, so the server can tell what
        // kind of upload it belongs to.
        QCOMPARE(uploads.at(0).type, QStringLiteral("db-and-log"));
        QCOMPARE(future.result().value("files").toArray().size(), 2);
    }

    // A file that cannot be opened fails the returned future (it does not throw
    // out of the call) and nothing is sent.
    void uploadOfMissingFile()
    {
        login();
        // Without this the login request would still be in the record, and the check that nothing
        // was sent would fail.
        m_backOffice->emulator().clearRequests();
        const QString missing = m_files.filePath("gone.dmp");
        // The readable file has the smaller key, so it comes first in the map. Having one good
        // file must not lead to a partial upload.
        const QMap<QString, QString> paths{{"a", writeFile("present.dmp", "x")}, {"file", missing}};
        APIFuture future;
        // The catch turns an exception thrown by the call itself into a named failure, apart from
        // one that is carried by the future.
        try {
            future = m_api->requestUpload("dump", paths);
        } catch (...) {
            QFAIL("requestUpload threw out of the call");
        }
        QVERIFY(waitFor(future));
        const auto failure = failureOf<TextException>(future);
        QVERIFY(failure);
        // The full path is part of the message, so the user can see which of several files failed.
        QCOMPARE(failure->text(), QStringLiteral("Не удалось открыть файл для отправки: ") + missing);
        QVERIFY(failure->description().isEmpty());
        QVERIFY(m_backOffice->emulator().requests().isEmpty());
    }

    void pingYieldsElapsedTime_data()
    {
        // The rows differ in status but share one check: a ping measures the time to an answer, so
        // an error status is as good as 200.
        QTest::addColumn<int>("status");
        QTest::newRow("ok") << 200;
        QTest::newRow("server error") << 500;
        QTest::newRow("not found") << 404;
    }
    void pingYieldsElapsedTime()
    {
        QFETCH(int, status);
        login();
        if (status != 200)
            m_backOffice->emulator().addFault("/v1/ping", BackOfficeEmulator::Fault::reply(status, "<html>x</html>"));
        const APIFuture future = m_api->requestPing();
        QVERIFY(waitFor(future));
        const QJsonObject result = future.result();
        QCOMPARE(result.keys(), QStringList{"ping"});
        QVERIFY(result.value("ping").isDouble());
        // toInteger() returns the given -1 when the value is not a whole number, so this one check
        // covers both type and range. Zero is allowed for a very fast reply.
        QVERIFY(result.value("ping").toInteger(-1) >= 0);
    }

    // ---- the reply pipeline --------------------------------------------------------

    void badReplies_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<BackOfficeEmulator::Fault>("fault");
        QTest::addColumn<QString>("outcome"); // "ok", "network" or "api"
        // Zero for a good outcome, otherwise the code expected in the exception: either a
        // QNetworkReply error or one of the client's own.
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("result"); // the object, or the exception's body
        QTest::addColumn<int>("errorSignals");
        QTest::addColumn<int>("successSignals");
        using F = BackOfficeEmulator::Fault;
        const QList<QPair<QByteArray, QByteArray>> gzip{{"Content-Encoding", "gzip"}};
        const QByteArray good = R"({"timestamp": 5, "tables": {}})";
        const QByteArray html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
        // The last 8 bytes of a gzip stream are its checksum and length, so chopping them leaves a
        // stream that never reaches its proper end.
        const QByteArray cut = gzipCompress(QByteArray(good).repeated(50), 9).chopped(8);

        QTest::newRow("sync gzip") << "sync" << "/v2/sync-db" << F::reply(200, gzipCompress(good, 9), gzip) << "ok" << 0
                                   << good << 0 << 1;
        QTest::newRow("sync plain") << "sync" << "/v2/sync-db" << F::reply(200, good) << "ok" << 0 << good << 0 << 1;
        // An array is valid JSON, so this is a success and not a parse error, but it has no
        // members to return and gives an empty object.
        QTest::newRow("sync array") << "sync" << "/v2/sync-db" << F::reply(200, "[1, 2]") << "ok" << 0
                                    << QByteArray("{}") << 0 << 1;
        // The coding is checked before the status: the reply is a 500, yet the outcome is the
        // coding error and not the "api" one.
        QTest::newRow("sync other encoding beats an error")
            << "sync" << "/v2/sync-db" << F::reply(500, "x", {{"Content-Encoding", "br"}}) << "network" << 5001
            << QByteArray("{}") << 1 << 0;
        // The name of the coding is compared case-sensitively, so the body is turned down although
        // it is real gzip.
        QTest::newRow("sync GZIP in capitals") << "sync" << "/v2/sync-db"
                                               << F::reply(200, gzipCompress(good, 9), {{"Content-Encoding", "GZIP"}})
                                               << "network" << 5001 << QByteArray("{}") << 1 << 0;
        QTest::newRow("sync html page") << "sync" << "/v2/sync-db"
                                        << F::reply(200, html, {{"Content-Type", "text/html"}}) << "network" << 5002
                                        << QByteArray("{}") << 1 << 0;
        QTest::newRow("sync truncated gzip") << "sync" << "/v2/sync-db" << F::reply(200, cut, gzip) << "network" << 5002
                                             << QByteArray("{}") << 1 << 0;
        // Unlike the page sent with status 200, this one fails by its status. The unreadable body
        // is dropped, leaving an empty object in the exception.
        QTest::newRow("sync html error page") << "sync" << "/v2/sync-db"
                                              << F::reply(502, html, {{"Content-Type", "text/html"}}) << "api"
                                              << int(QNetworkReply::UnknownServerError) << QByteArray("{}") << 1 << 0;
        // The error body reaches the caller whole, and this is the one status in the table for
        // which errorRequest carries true.
        QTest::newRow("sync json error") << "sync" << "/v2/sync-db"
                                         << F::reply(422, R"({"code": 1007, "message": "old"})") << "api"
                                         << int(QNetworkReply::UnknownContentError)
                                         << QByteArray(R"({"code": 1007, "message": "old"})") << 1 << 0;
        QTest::newRow("sync closed connection") << "sync" << "/v2/sync-db" << F::close() << "api"
                                                << int(QNetworkReply::RemoteHostClosedError) << QByteArray("{}") << 1
                                                << 0;
        // This row depends on the short time-out that badReplies() passes for sync; without it the
        // test would wait for the client's default.
        QTest::newRow("sync timeout") << "sync" << "/v2/sync-db" << F::hang() << "network"
                                      << int(QNetworkReply::TimeoutError) << QByteArray("{}") << 1 << 0;
        // No success signal is expected here: among these rows successRequest belongs to sync
        // alone.
        QTest::newRow("get plain json") << "get" << "/v1/warehouse/writeoffs" << F::reply(200, good) << "ok" << 0
                                        << good << 0 << 0;
        QTest::newRow("get html page") << "get" << "/v1/warehouse/writeoffs"
                                       << F::reply(200, html, {{"Content-Type", "text/html"}}) << "network" << 5002
                                       << QByteArray("{}") << 1 << 0;
        QTest::newRow("get gzip") << "get" << "/v1/warehouse/writeoffs" << F::reply(200, gzipCompress(good, 9), gzip)
                                  << "ok" << 0 << good << 0 << 0;
        // The body is recognised as gzip without being announced, so a get succeeds with or
        // without the header.
        QTest::newRow("get gzip without its header") << "get" << "/v1/warehouse/writeoffs"
                                                     << F::reply(200, gzipCompress(good, 9)) << "ok" << 0 << good << 0
                                                     << 0;
        QTest::newRow("get other encoding") << "get" << "/v1/warehouse/writeoffs"
                                            << F::reply(200, good, {{"Content-Encoding", "br"}}) << "network" << 5001
                                            << QByteArray("{}") << 1 << 0;
        // An empty body is a proper answer to a delete and gives an empty object. The sync row
        // after it shows that the same emptiness is a parse error where data is expected.
        QTest::newRow("delete without a body") << "delete" << "/v1/warehouse/writeoffs/" + SeedWriteoff
                                               << F::reply(204, QByteArray()) << "ok" << 0 << QByteArray("{}") << 0
                                               << 0;
        QTest::newRow("sync without a body") << "sync" << "/v2/sync-db" << F::reply(200, QByteArray()) << "network"
                                             << 5002 << QByteArray("{}") << 1 << 0;
        // Nobody reads the reply to syncOff, so a page that would fail a get or a sync is accepted
        // here and gives an empty object.
        QTest::newRow("syncOff html page is an answer")
            << "syncOff" << "/v1/sync-off" << F::reply(200, html, {{"Content-Type", "text/html"}}) << "ok" << 0
            << QByteArray("{}") << 0 << 0;
        QTest::newRow("get error with plain body") << "get" << "/v1/warehouse/writeoffs"
                                                   << F::reply(500, R"({"code": 1007})") << "api"
                                                   << int(QNetworkReply::InternalServerError)
                                                   << QByteArray(R"({"code": 1007})") << 1 << 0;
        // The exception still reaches the caller through the future; only the errorRequest signal
        // is held back. The token rows below behave the same way.
        QTest::newRow("logs failure is silent") << "logs" << "/v1/logs" << F::reply(500, "{}", {}) << "api"
                                                << int(QNetworkReply::InternalServerError) << QByteArray("{}") << 0
                                                << 0;
        QTest::newRow("logs closed is silent") << "logs" << "/v1/logs" << F::close() << "api"
                                               << int(QNetworkReply::RemoteHostClosedError) << QByteArray("{}") << 0
                                               << 0;
        QTest::newRow("token error is silent") << "token" << "/v1/oauth/token" << F::close() << "api"
                                               << int(QNetworkReply::RemoteHostClosedError) << QByteArray("{}") << 0
                                               << 0;
        QTest::newRow("token invalid json") << "token" << "/v1/oauth/token" << F::reply(200, "not json") << "network"
                                            << int(NetworkException::ReplyParseError) << QByteArray("{}") << 0 << 0;
        QTest::newRow("upload error") << "upload" << "/v1/uploads/dump" << F::reply(500, R"({"message": "full"})")
                                      << "api" << int(QNetworkReply::InternalServerError)
                                      << QByteArray(R"({"message": "full"})") << 1 << 0;
        QTest::newRow("syncOff plain json") << "syncOff" << "/v1/sync-off" << F::reply(200, R"({"a": 1})") << "ok" << 0
                                            << QByteArray(R"({"a": 1})") << 0 << 0;
    }
    // Each bad reply gives its own exception or result, and the signals it should.
    void badReplies()
    {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(BackOfficeEmulator::Fault, fault);
        QFETCH(QString, outcome);
        QFETCH(int, error);
        QFETCH(QByteArray, result);
        QFETCH(int, errorSignals);
        QFETCH(int, successSignals);
        login();
        // Planted after the login, since the token rows put their fault on the very path that
        // login uses.
        m_backOffice->emulator().addFault(path, fault);
        // The spies are made after the login as well, so they count the signals of the tested
        // request alone.
        QSignalSpy errors(m_api.get(), &KVAPI::errorRequest);
        QSignalSpy successes(m_api.get(), &KVAPI::successRequest);
        QSignalSpy rejections(m_api.get(), &KVAPI::accessRejected);

        // Sync gets a time-out of 400 ms so that the hanging row ends soon; the other operations
        // run as operation() builds them.
        const APIFuture future = op == QLatin1String("sync") ? m_api->requestSyncDB({}, 0, {}, 400)
                                                              : operation(op)(*m_api);
        QVERIFY(waitFor(future));
        if (outcome == QLatin1String("ok")) {
            QVERIFY(!failureOf<AppException>(future));
            QCOMPARE(future.result(), json(result));
        } else {
            // Matches both outcomes, since a KVAPIException is also a NetworkException. The
            // subtype is checked further down: "api" must be a KVAPIException and "network" must
            // not.
            const auto failure = failureOf<NetworkException>(future);
            QVERIFY(failure);
            QCOMPARE(failure->error, error);
            // Only the token request keeps the reply's status (none here: 0).
            QCOMPARE(failure->httpStatus, op == QLatin1String("token") && outcome == QLatin1String("api") ? 0 : 1);
            QCOMPARE(failure->body, json(result));
            QCOMPARE(bool(failureOf<KVAPIException>(future)), outcome == QLatin1String("api"));
            QVERIFY(!failure->text().isEmpty());
            // Whatever the status recorded, the one that arrived is kept for those who read it.
            if (fault.kind == BackOfficeEmulator::Fault::Kind::Reply && outcome == QLatin1String("api"))
                QCOMPARE(failure->replyStatus, fault.response.status);
            // Only a 4xx about the request itself leaves the terminal's online count alone.
            if (!errors.isEmpty())
                QCOMPARE(errors.first().value(0).toBool(), failure->replyStatus == 422);
        }
        QCOMPARE(errors.size(), errorSignals);
        QCOMPARE(successes.size(), successSignals);
        // No row carries a code that means refused access, not even the one with 1007, so
        // accessRejected has to stay quiet.
        QCOMPARE(rejections.size(), 0);
    }

    // A back office nobody answers for: each request fails on its own, the
    // ping still measures, and the next request after it goes through.
    void unreachableBackOffice()
    {
        login();
        quint16 closedPort = 0;
        {
            // The system picks a free port for the probe, and the end of the block closes it
            // again. Connecting to that port is then refused at once instead of timing out.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        // The client's traffic goes through the application proxy, so pointing the proxy at a dead
        // port cuts the back office off without touching the client.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", closedPort));
        QSignalSpy errors(m_api.get(), &KVAPI::errorRequest);

        APIFuture future = m_api->requestGet(Writeoffs);
        QVERIFY(waitFor(future));
        auto failure = failureOf<KVAPIException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->error, int(QNetworkReply::ConnectionRefusedError));
        // The escapes are a Latin C followed by a Cyrillic letter. Typing the word with a Cyrillic
        // first letter looks the same but would fail the comparison.
        QCOMPARE(failure->text(), QStringLiteral("\u0043\u0435рвер отказал в подключении"));
        QCOMPARE(errors.size(), 1);

        future = m_api->requestToken("demo", BackOfficeFixture::Terminal);
        QVERIFY(waitFor(future));
        failure = failureOf<KVAPIException>(future);
        QVERIFY(failure);
        // Status 0 means that no reply came. isRejected() must be false then, or a network outage
        // would be taken for a terminal that was turned away.
        QCOMPARE(failure->httpStatus, 0);
        QVERIFY(!failure->isRejected());

        future = m_api->requestPing();
        QVERIFY(waitFor(future));
        // The ping gives its time even when the connection is refused, so a caller cannot read a
        // finished ping as proof that the back office is up.
        QVERIFY(future.result().contains("ping"));

        // Points the proxy back at the emulator. The same client recovers without a new login, as
        // its token is still valid.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", m_backOffice->port()));
        future = m_api->requestGet(Writeoffs);
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        // Still the one from the first get: the failed token request, the ping and the last get
        // added none.
        QCOMPARE(errors.size(), 1);
    }

    // Refused access is announced after the error, before the request's future finishes.
    void accessRejectedAnnounced_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("rejections");
        QTest::newRow("terminal off") << 1011 << 1;
        QTest::newRow("point inactive") << 1010 << 1;
        // A code outside the refusals: the request still fails with status 403 and the error is
        // announced, but access does not count as rejected.
        QTest::newRow("outdated version") << 1007 << 0;
        // Zero means that the body is sent without a "code" member at all; the exception's code()
        // then also gives 0.
        QTest::newRow("no code") << 0 << 0;
    }
    void accessRejectedAnnounced()
    {
        QFETCH(int, code);
        QFETCH(int, rejections);
        login();
        QJsonObject body{{"message", "Обратитесь в поддержку"}};
        if (code)
            body.insert("code", code);
        m_backOffice->emulator().addFault("/v1/warehouse/writeoffs",
                                          BackOfficeEmulator::Fault::reply(403, gzipCompress(compactJson(body), 9),
                                                                           {{"Content-Encoding", "gzip"}}));
        // Both handlers write to one list, because two separate spies would show how often each
        // signal came but not which came first.
        QStringList order;
        APIFuture future;
        bool finishedEarly = false;
        connect(m_api.get(), &KVAPI::errorRequest, this, [&] { order << "error"; });
        // The handler runs from the event loop, after the assignment below has filled the future,
        // so isFinished() speaks about the real request.
        connect(m_api.get(), &KVAPI::accessRejected, this, [&](int c, const QString &message, const QString &desc) {
            order << QStringLiteral("rejected %1 %2 %3").arg(c).arg(message, desc);
            finishedEarly = future.isFinished();
        });
        future = m_api->requestGet(Writeoffs);
        QVERIFY(waitFor(future));
        const auto failure = failureOf<KVAPIException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->code(), code);
        QCOMPARE(order.size(), 1 + rejections);
        QCOMPARE(order.first(), QStringLiteral("error"));
        if (rejections) {
            // The short text is the client's own, chosen by the code, while the message from the
            // server's body comes through as the description.
            const QString text = code == 1011 ? QStringLiteral("Терминал отключён") : QStringLiteral("Точка продаж неактивна");
            QCOMPARE(order.last(), QStringLiteral("rejected %1 %2 Обратитесь в поддержку").arg(code).arg(text));
        }
        QVERIFY(!finishedEarly);
    }

    // The emulator's own refusals reach the client the same way.
    void pointAndTerminalRefusals()
    {
        login();
        QSignalSpy rejections(m_api.get(), &KVAPI::accessRejected);
        // Switched off after the login, because an inactive point is refused a token too, as the
        // next step shows.
        m_backOffice->emulator().tenant().setPointActive(false);
        APIFuture future = m_api->requestSyncDB({}, 0);
        QVERIFY(waitFor(future));
        QCOMPARE(rejections.size(), 1);
        QCOMPARE(rejections.first().at(0).toInt(), 1010);

        // The token request keeps the reply's HTTP status.
        future = m_api->requestToken("demo", BackOfficeFixture::Terminal);
        QVERIFY(waitFor(future));
        auto failure = failureOf<KVAPIException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->httpStatus, 403);
        // A 403 with the code of an inactive point is refused access, while the unknown terminal
        // below gets 401 and is tested with isRejected().
        QVERIFY(failure->isAccessRejected());

        // Switched back on so that the next refusal can come from the unknown id and nothing else.
        m_backOffice->emulator().tenant().setPointActive(true);
        future = m_api->requestToken("demo", "pk-unknown");
        QVERIFY(waitFor(future));
        failure = failureOf<KVAPIException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->httpStatus, 401);
        QVERIFY(failure->isRejected());
        QCOMPARE(failure->text(), QStringLiteral("Терминал отключён или не зарегистрирован"));
        QCOMPARE(rejections.size(), 1); // token requests announce nothing
    }

    // ---- the token gate ----------------------------------------------------------

    void gateBoundary()
    {
        qint64 now = QDateTime::currentSecsSinceEpoch();
        // The clock is replaced before the login, so that the token's expiry is computed from the
        // same time that the test moves.
        m_api->setClock([&now] { return now; });
        login();
        // The token lives 3600 seconds and the client stops using it 60 seconds early. A login at
        // 1000 gives 4540: a request at 4540 is sent directly, and one at 4541 refreshes first.
        const qint64 expiresAt = now + 3600 - 60;

        now = expiresAt; // still valid in its last second
        APIFuture future = m_api->requestGet(Writeoffs);
        QVERIFY(waitFor(future));
        QCOMPARE(tokenRequests(), 1);

        now = expiresAt + 1;
        future = m_api->requestGet(Writeoffs);
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        QCOMPARE(tokenRequests(), 2);
        const QList<HttpRequest> all = m_backOffice->emulator().requests();
        // The request before the last must be the refresh, which proves the order: first the new
        // token, then the held request.
        QCOMPARE(all.at(all.size() - 2).body.contains("refresh_token"), true);
        QCOMPARE(all.last().path, QStringLiteral("/terminal/v1") + Writeoffs);
    }

    // The request re-issued after a refresh carries the refreshed token.
    void expiredTokenIsRefreshedFirst()
    {
        // A lifetime of 0 makes the login token expire at birth. The normal lifetime is set again
        // before the request, so that the refresh brings a usable one.
        m_backOffice->emulator().setTokenLifetime(0);
        const QJsonObject token = login();
        m_backOffice->emulator().setTokenLifetime(3600);
        QSignalSpy errors(m_api.get(), &KVAPI::errorRequest);
        const APIFuture future = m_api->requestCreate({{"number", "9"}}, Writeoffs);
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        const QList<HttpRequest> all = m_backOffice->emulator().requests();
        // Login, refresh and create. A create sent with the old token as well would make it four.
        QCOMPARE(all.size(), 3);
        QVERIFY(all.at(1).body.contains("refresh_token"));
        QVERIFY(all.at(2).header("Authorization") != "Bearer " + token.value("access_token").toString().toLatin1());
        QCOMPARE(all.at(2).method, QByteArray("POST"));
        QVERIFY(m_api->hasValidToken());
        QCOMPARE(errors.size(), 0);
    }

    // A back office whose tokens are born expired: one refresh, one send, no loop.
    void reissueIsBounded()
    {
        // 30 seconds is less than the 60-second margin, so each token counts as expired as soon as
        // it arrives.
        m_backOffice->emulator().setTokenLifetime(30);
        login();
        QVERIFY(!m_api->hasValidToken());
        const APIFuture future = m_api->requestGet(Writeoffs);
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        // One for the login and one refresh. The request then goes out although the new token also
        // counts as expired; checking again at that point would refresh for ever.
        QCOMPARE(tokenRequests(), 2);
        QCOMPARE(m_backOffice->emulator().requests("/v1" + Writeoffs).size(), 1);
    }

    // A token the back office refuses is not refreshed: the request fails once.
    void refusedTokenEndsWithAnError()
    {
        login();
        // Expires the tokens on the server while the client's own expiry time still lies ahead.
        // The gate lets the request through, and the refusal comes from the back office.
        m_backOffice->emulator().expireTokens();
        QSignalSpy errors(m_api.get(), &KVAPI::errorRequest);
        QSignalSpy rejections(m_api.get(), &KVAPI::accessRejected);
        const APIFuture future = m_api->requestGet(Writeoffs);
        QVERIFY(waitFor(future));
        const auto failure = failureOf<KVAPIException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->error, int(QNetworkReply::AuthenticationRequiredError));
        // Still just the login: a 401 does not start a refresh.
        QCOMPARE(tokenRequests(), 1);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(rejections.size(), 0); // the status is not kept on gated requests
    }

    // A failed refresh fails the request with its own exception: nothing is sent, nothing announced.
    void failedRefreshFailsTheRequest_data()
    {
        QTest::addColumn<bool>("beforeAnyToken");
        QTest::newRow("after a token") << false;
        QTest::newRow("before any token") << true;
    }
    void failedRefreshFailsTheRequest()
    {
        QFETCH(bool, beforeAnyToken);
        BackOfficeEmulator &emulator = m_backOffice->emulator();
        if (beforeAnyToken) {
            QVERIFY(waitFor(m_api->requestToken("demo", "pk-unknown"))); // sets the domain only
        } else {
            emulator.setTokenLifetime(0);
            login();
            // The fault is planted after the login and meets the refresh, since both use the same
            // path.
            emulator.addFault("/v1/oauth/token", BackOfficeEmulator::Fault::close());
        }
        emulator.clearRequests();
        QSignalSpy errors(m_api.get(), &KVAPI::errorRequest);
        const APIFuture future = m_api->requestSyncOff();
        QVERIFY(waitFor(future));
        const auto failure = failureOf<KVAPIException>(future);
        QVERIFY(failure);
        QVERIFY(!emulator.requests().isEmpty()); // the refresh (retried by the network stack on a drop)
        // Checks each recorded request, because a dropped refresh may appear more than once. None
        // of them may be the sync-off request itself.
        for (const HttpRequest &request : emulator.requests())
            QCOMPARE(request.path, QStringLiteral("/terminal/v1/oauth/token"));
        QCOMPARE(errors.size(), 0);
    }

    // Requests that find the token expired together each refresh once and go out once.
    void concurrentExpiredRequests()
    {
        m_backOffice->emulator().setTokenLifetime(0);
        login();
        m_backOffice->emulator().setTokenLifetime(3600);
        // Both requests are issued before the event loop runs again, so neither can see the token
        // that the other's refresh brings.
        const APIFuture first = m_api->requestGet(Writeoffs);
        const APIFuture second = m_api->requestDelete(Writeoffs + "/" + SeedWriteoff);
        QVERIFY(waitFor(first));
        QVERIFY(waitFor(second));
        QVERIFY(!failureOf<AppException>(first));
        QVERIFY(!failureOf<AppException>(second));
        // One login and two refreshes: requests that wait at the same time do not share a refresh.
        QCOMPARE(tokenRequests(), 3);
        QCOMPARE(m_backOffice->emulator().requests("/v1" + Writeoffs).size(), 1);
        QCOMPARE(m_backOffice->emulator().requests("/v1" + Writeoffs + "/" + SeedWriteoff).size(), 1);
    }

    // A pool thread may ask; the refresh and the request still run their course.
    void requestFromPoolThread()
    {
        m_backOffice->emulator().setTokenLifetime(0);
        login();
        m_backOffice->emulator().setTokenLifetime(3600);
        // The pointer is copied into the lambda, so the pool thread does not touch the test
        // object's members.
        KVAPI *api = m_api.get();
        auto outer = QtConcurrent::run([api] {
            APIFuture inner = api->requestGet(Writeoffs);
            inner.waitForFinished(); // a pool thread may block; the main thread serves it
            return inner.result();
        });
        // The main thread must not simply block here: the pool thread waits for a request that the
        // main thread has to serve.
        QVERIFY(waitFor(outer));
        QCOMPARE(outer.result().value("items").toArray().size(), 1);
        // The login and one refresh, so the gate works the same when called from another thread.
        QCOMPARE(tokenRequests(), 2);
    }

    // ---- addresses and settings -------------------------------------------------

    void domainFollowsTokenAndRegistration()
    {
        APIFuture future = m_api->requestRegistration("other", "pk-x");
        QVERIFY(waitFor(future));
        QVERIFY(failureOf<KVAPIException>(future)); // the emulator serves "demo" only
        QCOMPARE(m_backOffice->emulator().requests().last().host, ("other." + KVAPI::defaultHost()).toLatin1());
        // The domain stays set although the registration failed, so the client builds its
        // addresses with the last domain it was given.
        QCOMPARE(m_api->buildUrl("/x").host(), "other." + KVAPI::defaultHost());
        // A token request for "demo" replaces the domain left by the registration.
        login();
        m_api->setHttps(true);
        QCOMPARE(m_api->buildUrl("/v2/sync-db").toString(),
                 QStringLiteral("https://demo.%1/terminal/v2/sync-db").arg(KVAPI::defaultHost()));
        m_api->setHttps(false);
        // Changes what follows the domain; "demo" stays in front, and the scheme stays as last
        // set.
        m_api->setHost("backoffice.test");
        QCOMPARE(m_api->buildUrl("/v1/ping").toString(), QStringLiteral("http://demo.backoffice.test/terminal/v1/ping"));
    }

    // A domain that is not one host label never reaches the network.
    void domainMustBeAHostLabel_data()
    {
        QTest::addColumn<QString>("domain");
        // The domain is put in front of the host, so a character with a meaning in addresses would
        // move the boundary. After "#" the rest would become a fragment, leaving a different host.
        QTest::newRow("fragment") << "evil.example#";
        QTest::newRow("user info") << "me@evil.example";
        QTest::newRow("path") << "evil/x";
        QTest::newRow("dotted") << "demo.evil";
        QTest::newRow("port") << "demo:8080";
        QTest::newRow("query") << "demo?x=";
        QTest::newRow("blank") << "demo ";
        QTest::newRow("empty") << "";
    }
    void domainMustBeAHostLabel()
    {
        QFETCH(QString, domain);
        // Both calls that set the domain have to check it, so each value is tried with the two of
        // them.
        for (const bool registration : {false, true}) {
            const APIFuture future = registration ? m_api->requestRegistration(domain, BackOfficeFixture::Terminal)
                                                  : m_api->requestToken(domain, BackOfficeFixture::Terminal);
            QVERIFY(waitFor(future));
            const auto failure = failureOf<KVAPIException>(future);
            QVERIFY(failure);
            // A bad domain is reported like a name that cannot be resolved, so callers need no
            // extra case for it.
            QCOMPARE(failure->error, int(QNetworkReply::HostNotFoundError));
            QCOMPARE(failure->text(), QStringLiteral("Имя хоста не найдено"));
        }
        QSignalSpy errors(m_api.get(), &KVAPI::errorRequest);
        // No token was ever taken, so this request starts with a refresh. That uses the same bad
        // domain and fails before anything is sent.
        const APIFuture gated = m_api->requestSyncDB({}, 0);
        QVERIFY(waitFor(gated));
        QVERIFY(failureOf<KVAPIException>(gated));
        QCOMPARE(errors.size(), 0); // it failed in its refresh
        QVERIFY(m_backOffice->emulator().requests().isEmpty());
    }

    // Tokens and the terminal's id never reach a log record; the switches that
    // weaken transport security are announced.
    void secretsStayOutOfLogs()
    {
        // Must exist before the login, or the records written while the first token is taken would
        // be missed.
        LogCapture capture;
        const QJsonObject token = login();
        const APIFuture refresh = m_api->requestRefresh();
        QVERIFY(waitFor(refresh));
        const APIFuture get = m_api->requestGet(Writeoffs);
        QVERIFY(waitFor(get));
        // Holds both token pairs, the one from the login and the one from the refresh, and the
        // terminal's id.
        const QStringList secrets{token.value("access_token").toString(), token.value("refresh_token").toString(),
                                  refresh.result().value("access_token").toString(),
                                  refresh.result().value("refresh_token").toString(),
                                  QString::fromLatin1(BackOfficeFixture::Terminal)};
        for (const QString &secret : secrets) {
            // An empty reply member would make the search below meaningless, so each value must be
            // there first.
            QVERIFY(!secret.isEmpty());
            // Prints the first four characters on failure, enough to tell which value leaked
            // without writing it whole into the test output.
            QVERIFY2(capture.matching(secret).isEmpty(), qPrintable(secret.left(4)));
        }

        capture.clear();
        // The repeated call must add no second warning, and neither must switching HTTPS on. The
        // two records expected are the first of these calls and the switch back to HTTP.
        m_api->setIgnoreSslErrors(true);
        m_api->setIgnoreSslErrors(true);
        m_api->setHttps(true);
        m_api->setHttps(false);
        const auto warnings = capture.matching("[KVAPI]");
        QCOMPARE(warnings.size(), 2);
        for (const auto &record : warnings)
            QCOMPARE(record.level, int(LogWarning));
        QVERIFY(warnings.first().message.contains("setIgnoreSslErrors"));
        QVERIFY(warnings.last().message.contains("setHttps"));
    }

    // ---- hostile replies ------------------------------------------------------------

    // A reply that sends an authorised request (or the token request, with the
    // terminal's id, or the refresh, with the refresh token) to another origin
    // is not followed: the other server never hears from the terminal.
    void credentialsStayWithTheirOrigin_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        // Thirteen operations with four redirect codes make 52 rows, so a new operation is covered
        // once it is listed in AllOperations.
        for (const QString &op : AllOperations) {
            for (const int status : {301, 302, 307, 308})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(op).arg(status))) << op << status;
        }
    }
    void credentialsStayWithTheirOrigin()
    {
        QFETCH(QString, op);
        QFETCH(int, status);
        RawHttpServer backOffice;
        // Both servers listen on this machine and differ in their port, which is enough to make
        // them different origins.
        RawHttpServer elsewhere;
        QVERIFY(backOffice.listen());
        QVERIFY(elsewhere.listen());
        // Must come before setScript(), because loginAt() installs a script of its own to hand out
        // the token.
        loginAt(backOffice);
        backOffice.setScript([&](const HttpRequest &request) {
            const QByteArray target = "http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + request.target;
            return RawHttpServer::Reply{RawHttpServer::response(status, {}, {{"Location", target}})};
        });
        const APIFuture future = operation(op, "127")(*m_api);
        QVERIFY(waitFor(future));
        if (op != QLatin1String("ping")) // any reply counts as a ping
            QVERIFY(failureOf<NetworkException>(future));
        QCOMPARE(elsewhere.requests().size(), 0);
        // Shows that the request did go out and was answered with the redirect; otherwise the
        // empty record of the other server would prove nothing.
        QVERIFY(!backOffice.requests().isEmpty());
    }

    // A redirect within the back office's own origin is still followed.
    void sameOriginRedirectIsFollowed()
    {
        RawHttpServer backOffice;
        QVERIFY(backOffice.listen());
        loginAt(backOffice);
        // Answers the first request with a relative address on the same server, then the second
        // one, recognised by its path, with the real reply.
        backOffice.setScript([](const HttpRequest &request) {
            if (request.path.endsWith("/moved"))
                return RawHttpServer::Reply{RawHttpServer::response(200, R"({"sync": false})")};
            return RawHttpServer::Reply{RawHttpServer::response(307, {}, {{"Location", "/terminal/v1/moved"}})};
        });
        const APIFuture future = m_api->requestSyncOff();
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
        QCOMPARE(future.result(), json(R"({"sync": false})"));
        // The last request is the redirected one, so the token must travel along within the same
        // origin.
        QCOMPARE(backOffice.requests().last().header("Authorization"), "Bearer " + m_rawToken);
    }

    // Every request, its reply gzip-coded or plain: a reply cut off in its
    // body, by an orderly close or a reset, is a failure with the network
    // text, never the part that arrived; a whole reply whose JSON is cut
    // short fails with the parse error where a caller reads the reply, and
    // counts as an answer where nobody does. A failed token reply leaves the
    // working token in place.
    void cutRepliesFail_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<bool>("gzip");
        // Thirteen operations, three kinds of cut and two codings make 78 rows.
        for (const QString &op : AllOperations) {
            for (const QString cut : {"closed", "reset", "truncated json"}) {
                for (const bool gzip : {true, false}) {
                    const QString name = op + " " + cut + (gzip ? " gzip" : " plain");
                    QTest::newRow(qPrintable(name)) << op << cut << gzip;
                }
            }
        }
    }
    void cutRepliesFail()
    {
        QFETCH(QString, op);
        QFETCH(QString, cut);
        QFETCH(bool, gzip);
        RawHttpServer backOffice;
        QVERIFY(backOffice.listen());
        loginAt(backOffice);
        // A well-formed token reply on purpose: a client that accepted it after a cut would start
        // to send "cut" as its token, which expectTokenKept() would notice.
        const QByteArray whole = R"({"access_token": "cut", "refresh_token": "cut", "expires_in": 3600})";
        const bool truncated = cut == QLatin1String("truncated json");
        // Truncated before compression, so the gzip stream is whole and the JSON alone is at
        // fault: 33 of its 67 bytes are kept.
        const QByteArray json = truncated ? whole.left(whole.size() / 2) : whole;
        const QByteArray body = gzip ? gzipCompress(json, 9) : json;
        // Cut off: the whole text, so only the announced length tells that more was due.
        QList<QPair<QByteArray, QByteArray>> headers{
            {"Content-Length", QByteArray::number(body.size() + (truncated ? 0 : 500))}};
        if (gzip)
            headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        const RawHttpServer::End end = cut == QLatin1String("reset") ? RawHttpServer::End::Reset
                                                                     : RawHttpServer::End::Close;
        backOffice.setScript([&](const HttpRequest &) {
            return RawHttpServer::Reply{RawHttpServer::response(200, body, headers), end};
        });
        QSignalSpy successes(m_api.get(), &KVAPI::successRequest);

        const APIFuture future = operation(op, "127")(*m_api);
        QVERIFY(waitFor(future));
        QCOMPARE(backOffice.requests().last().header("Accept-Encoding"), QByteArray("gzip"));
        // A reply that arrived whole counts as an answer for the operations whose content nobody
        // reads.
        if (truncated && !readsReply(op)) {
            QVERIFY(!failureOf<AppException>(future));
        } else {
            // A reply cut off in its body fails the ping as well, although an error status or a
            // refused connection does not.
            const auto failure = failureOf<NetworkException>(future);
            QVERIFY(failure);
            if (truncated) {
                QCOMPARE(failure->error, int(NetworkException::ReplyParseError));
                QCOMPARE(failure->text(), QStringLiteral("Неудалось разобрать ответ от сервера"));
            } else {
                QCOMPARE(failure->error, int(QNetworkReply::RemoteHostClosedError));
                QCOMPARE(failure->text(), QStringLiteral("\u0043\u0435рвер преждевременно разорвал соединение"));
                // A dropped connection is marked as one that may pass, so a caller can tell it
                // from a lasting failure.
                QVERIFY(failure->isTransient());
            }
            QCOMPARE(successes.size(), 0);
        }
        // Matters most for the token and refresh rows, where taking over a failed reply would
        // replace the working token.
        expectTokenKept(backOffice);
    }

    // A token reply that carries no token fails and keeps the token in use.
    void tokenReplyWithoutTokenFails_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("body");
        for (const QString &op : {QStringLiteral("token"), QStringLiteral("refresh")}) {
            // What counts is an "access_token" that is a non-empty string: a missing, empty or
            // numeric one is treated like a reply that cannot be parsed.
            QTest::newRow(qPrintable(op + " empty object")) << op << QByteArray("{}");
            QTest::newRow(qPrintable(op + " empty token")) << op << QByteArray(R"({"access_token": "", "expires_in": 3600})");
            QTest::newRow(qPrintable(op + " numeric token")) << op << QByteArray(R"({"access_token": 5, "expires_in": 3600})");
            QTest::newRow(qPrintable(op + " empty body")) << op << QByteArray();
        }
    }
    void tokenReplyWithoutTokenFails()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, body);
        RawHttpServer backOffice;
        QVERIFY(backOffice.listen());
        loginAt(backOffice);
        // The status is 200 in each row, so the client has to judge the reply by its content.
        backOffice.setScript([&](const HttpRequest &) { return RawHttpServer::Reply{RawHttpServer::response(200, body)}; });
        const APIFuture future = operation(op, "127")(*m_api);
        QVERIFY(waitFor(future));
        const auto failure = failureOf<NetworkException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->error, int(NetworkException::ReplyParseError));
        QCOMPARE(failure->text(), QStringLiteral("Неудалось разобрать ответ от сервера"));
        // The failed reply must neither clear the held token nor overwrite it.
        expectTokenKept(backOffice);
    }

    // A few hundred kilobytes of gzip that would inflate past the cap fail
    // with a clear error, in far less time than inflating them would take.
    void gzipBombFails_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::newRow("sync") << "sync" << "/v2/sync-db";
        QTest::newRow("get") << "get" << "/v1/warehouse/writeoffs";
    }
    void gzipBombFails()
    {
        QFETCH(QString, op);
        QFETCH(QString, path);
        // Inflates to 1 MiB more than the client accepts. It is static because it is costly to
        // make, so the two rows share one copy.
        static const QByteArray bomb = gzipOfZeros(KVAPI::MaxReplyBytes + (1 << 20));
        // Makes sure that the compressed size stays small, so the inflated size is what has to
        // trip the limit.
        QVERIFY(bomb.size() < 1024 * 1024);
        login();
        m_backOffice->emulator().addFault(path, BackOfficeEmulator::Fault::reply(200, bomb, {{"Content-Encoding", "gzip"}}));
        QSignalSpy errors(m_api.get(), &KVAPI::errorRequest);
        QSignalSpy successes(m_api.get(), &KVAPI::successRequest);

        const APIFuture future = operation(op)(*m_api);
        // The wait is generous so that a slow machine does not fail the test; the result is judged
        // by the error code below.
        QVERIFY(waitFor(future, 60000));
        const auto failure = failureOf<NetworkException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->error, int(NetworkException::ReplyTooLargeError));
        QCOMPARE(failure->text(), QStringLiteral("Ответ сервера слишком велик"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(successes.size(), 0);
    }

    // A huge announced body ends the request at once; a slow one under the
    // cap ends at the time-out counted from the request, however long it trickles.
    void hugeRepliesEndInTime_data()
    {
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<int>("error");
        // The announced length alone is over the cap, so the request can end without reading the
        // body.
        QTest::newRow("2 GB announced") << qint64(2'000'000'000) << int(NetworkException::ReplyTooLargeError);
        // This length is allowed, so nothing but the time-out can end the request.
        QTest::newRow("100 MB trickling") << qint64(100'000'000) << int(QNetworkReply::TimeoutError);
    }
    void hugeRepliesEndInTime()
    {
        QFETCH(qint64, announced);
        QFETCH(int, error);
        constexpr int TimeoutMs = 1500;
        RawHttpServer backOffice;
        QVERIFY(backOffice.listen());
        loginAt(backOffice);
        backOffice.setScript([&](const HttpRequest &) {
            // Sends one byte of the announced body with the headers and keeps the connection open,
            // so the client sees neither an end nor a complete reply.
            return RawHttpServer::Reply{RawHttpServer::response(200, "{", {{"Content-Length", QByteArray::number(announced)}}),
                                        RawHttpServer::End::Keep, 20};
        });
        QElapsedTimer clock;
        clock.start();
        const APIFuture future = m_api->requestSyncDB({}, 0, {}, TimeoutMs);
        // Waits longer than the upper limit checked below, so a request that ends too late is
        // reported with its time and not just as unfinished.
        QVERIFY(waitFor(future, 20000));
        const qint64 elapsed = clock.elapsed();
        qInfo("the request ended after %lld ms", elapsed);
        const auto failure = failureOf<NetworkException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->error, error);
        // A time-out must not come early either: 1400 ms is the least allowed, with 100 ms left
        // for timer inaccuracy. The oversized reply has no lower limit, since it should end at
        // once.
        if (error == int(QNetworkReply::TimeoutError))
            QVERIFY2(elapsed >= TimeoutMs - 100, qPrintable(QString::number(elapsed)));
        // A reply read to its announced end, or a time-out moved by each
        // trickled byte, would go on far longer than the wait above.
        QVERIFY2(elapsed < TimeoutMs * 5, qPrintable(QString::number(elapsed)));
    }


private:
    QJsonObject login()
    {
        const APIFuture future = m_api->requestToken("demo", BackOfficeFixture::Terminal);
        // QVERIFY returns without a value and cannot be used in a function that returns one, so a
        // login that hangs stops the whole run.
        if (!waitFor(future))
            qFatal("token request never finished");
        return future.result();
    }

    // Takes a token from a raw server on 127.0.0.1 and points the client at it
    // (the domain "127" and the host "0.0.1:<port>" make the address
    // 127.0.0.1:<port>), with no proxy between them.
    void loginAt(RawHttpServer &server)
    {
        // With the fixture's proxy still in place the request would go to the emulator and not to
        // the raw server.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        m_api->setHost(QStringLiteral("0.0.1:%1").arg(server.port()));
        // The port makes the token specific to this server, so a later check cannot pass by chance
        // with one from elsewhere.
        m_rawToken = "held-" + QByteArray::number(server.port());
        // This script stays active until the caller sets another one, so a test has to install its
        // own after loginAt().
        server.setScript([this](const HttpRequest &) {
            return RawHttpServer::Reply{RawHttpServer::response(
                200, R"({"access_token": ")" + m_rawToken + R"(", "refresh_token": "r", "expires_in": 3600})")};
        });
        const APIFuture future = m_api->requestToken("127", BackOfficeFixture::Terminal);
        QVERIFY(waitFor(future));
        QVERIFY(!failureOf<AppException>(future));
    }

    // The token taken by loginAt is still the one sent.
    void expectTokenKept(RawHttpServer &server)
    {
        // Looks at the client's own view first, then sends a real request, because a token could
        // count as valid and still have been swapped.
        QVERIFY(m_api->hasValidToken());
        // Replaces the faulty script of the test, so that the follow-up request can succeed.
        server.setScript([](const HttpRequest &) { return RawHttpServer::Reply{RawHttpServer::response(200, "{}")}; });
        const APIFuture next = m_api->requestSyncOff();
        QVERIFY(waitFor(next));
        QVERIFY(!failureOf<AppException>(next));
        QCOMPARE(server.requests().last().header("Authorization"), "Bearer " + m_rawToken);
    }

    // Counts logins and refreshes together, since both go to this path. A test that has logged in
    // once therefore starts from 1.
    int tokenRequests() const { return int(m_backOffice->emulator().requests("/v1/oauth/token").size()); }

    // Returns the full path, which is what requestUpload() takes. Writing the same name again
    // replaces the content.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(m_files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }

    // Maps a name from the tables to a ready call. The domain matters just for token and
    // registration, which set it: "demo" suits the emulator, and tests with a raw server pass
    // "127".
    Operation operation(const QString &name, const QString &domain = QStringLiteral("demo"))
    {
        // Written on each call, whichever operation is asked for, so the upload always finds its
        // file.
        const QString dump = writeFile("crash.dmp", "dump");
        // The lambdas copy the domain and the path they need, so the returned operation stays
        // usable after this function has ended.
        const QHash<QString, Operation> operations{
            {"token", [domain](KVAPI &a) { return a.requestToken(domain, BackOfficeFixture::Terminal); }},
            {"registration", [domain](KVAPI &a) { return a.requestRegistration(domain, "pk-new"); }},
            {"refresh", [](KVAPI &a) { return a.requestRefresh(); }},
            {"ping", [](KVAPI &a) { return a.requestPing(); }},
            {"logs", [](KVAPI &a) { return a.requestSendLogs({QJsonObject{{"message", "x"}}}); }},
            {"sync", [](KVAPI &a) { return a.requestSyncDB({}, 0); }},
            {"syncOff", [](KVAPI &a) { return a.requestSyncOff(); }},
            {"upload", [dump](KVAPI &a) { return a.requestUpload("dump", {{"file", dump}}); }},
            {"get", [](KVAPI &a) { return a.requestGet(Writeoffs); }},
            {"create", [](KVAPI &a) { return a.requestCreate({{"number", "2"}}, Writeoffs); }},
            {"patch", [](KVAPI &a) { return a.requestPatch({{"comment", "x"}}, Writeoffs + "/" + SeedWriteoff); }},
            {"delete", [](KVAPI &a) { return a.requestDelete(Writeoffs + "/" + SeedWriteoff); }},
            {"clientOrders", [](KVAPI &a) { return a.requestClientOrders(1, SeedClient); }},
        };
        // An unknown name gives an empty function, and calling that throws std::bad_function_call,
        // so names in the tables must match these keys exactly.
        return operations.value(name);
    }

    // Declared before the client, so that the client is destroyed first here too, in the same
    // order as in cleanup().
    std::unique_ptr<BackOfficeFixture> m_backOffice;
    std::unique_ptr<KVAPI> m_api;
    QTemporaryDir m_files;
    // The access token handed out by loginAt(), kept so that later requests can be compared with
    // it.
    QByteArray m_rawToken;
};

KV_TEST_GUILESS_MAIN(TestKVAPI)
#include "tst_kvapi.moc"
