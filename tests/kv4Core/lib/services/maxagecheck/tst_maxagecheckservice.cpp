#include "appcore/appcore.h"
#include "futurewait.h"
#include "logcapture.h"
#include "rawhttpserver.h"
#include "scopedtasks.h"
#include "services/kvapi/asynchttprequest.h"
#include "services/logs/logservice.h"
#include "services/logs/logwriter.h"
#include "services/maxagecheck/maxagecheckservice.h"
#include "shared/threadconnectionregistry.h"
#include "shared/writeorder/writeorder.h"
#include "testappcore.h"
#include "testcaseregistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QUrlQuery>

namespace {

// The uuids become keys of a QJsonObject, which keeps its keys sorted, so "0a" comes before "0b"
// whatever order a test lists them in. The refused-then-approved tests depend on that order.
const QString FailingEntity = QStringLiteral("0a-legal-entity");
const QString PassingEntity = QStringLiteral("0b-legal-entity");
const QString OrderUuid = QStringLiteral("order-for-age-check");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The text under error.details has to come back word for word in the push that
// firstRefusedSecondApproved() compares, and metadata.request_id in the stored row.
const QByteArray Refusal = json({{"error", QJsonObject{{"details", "Сессия не найдена"}}},
                                 {"metadata", QJsonObject{{"request_id", "req-1"}}}});
// The signature lies three objects deep, under data.verification_details.raw_data. SIGN-2 and
// req-2 differ from anything in the refusal, so a stored value shows which of the two answers it
// was taken from.
const QByteArray Approval = json({{"data", QJsonObject{{"verification_details",
                                                       QJsonObject{{"raw_data", QJsonObject{{"sign", "SIGN-2"}}}}}}},
                                  {"metadata", QJsonObject{{"request_id", "req-2"}}}});

} // namespace

class TestMaxAgeCheckService : public QObject
{
    Q_OBJECT

    std::unique_ptr<RawHttpServer> m_server;
    // Declared after the server, so the core is also destroyed before it when the members go, the
    // same order that cleanup() keeps.
    std::unique_ptr<TestAppCore> m_core;

    // Answers by token: "fail" is refused, "ok" approved, "odd" approved with a
    // body that is no JSON, "silent" never answered.
    void serve()
    {
        // Tokens are matched by prefix. A test can therefore add a distinctive tail, as in
        // "ok-91c2", and later search the log for exactly that text without hitting an ordinary
        // "ok".
        m_server->setScript([](const HttpRequest &request) {
            const QByteArray token = request.header("Authorization");
            if (token.startsWith("silent"))
                return RawHttpServer::Reply{QByteArray(), RawHttpServer::End::Keep};
            if (token.startsWith("ok"))
                return RawHttpServer::Reply{RawHttpServer::response(200, Approval)};
            if (token.startsWith("odd"))
                return RawHttpServer::Reply{RawHttpServer::response(200, "<html>ok</html>")};
            return RawHttpServer::Reply{RawHttpServer::response(403, Refusal)};
        });
    }

    // Needs a listening server, because the port goes into the url. Each call replaces the core,
    // so references and spies taken from an earlier service() do not carry over.
    void configure(const QList<std::pair<QString, QString>> &activeTokens, bool selectOrder = true)
    {
        QJsonObject entities;
        for (const auto &[uuid, token] : activeTokens)
            entities.insert(uuid, QJsonObject{{"is_active", true}, {"token", token}});
        // Present in every configuration, with a token the server would approve. Were the inactive
        // entity asked, the test without tokens would see a request, and "all refused" would end
        // in an approval.
        entities.insert(QStringLiteral("0z-switched-off"), QJsonObject{{"is_active", false}, {"token", "ok"}});
        // The url carries a query of its own, old=1. firstRefusedSecondApproved() expects a query
        // without it, which shows that the check replaces the configured query and does not append
        // to it.
        const QString config = QString::fromUtf8(
            json({{"url", QStringLiteral("http://127.0.0.1:%1/v1/verify?old=1").arg(m_server->port())},
                  {"legal_entities", entities}}));
        // The configuration row is handed over at construction, so the JSON must be complete
        // before the core is made.
        m_core = std::make_unique<TestAppCore>(QList<ConfigTable::Row>{{"max-age-verification-config", config}});
        // The check names the order it is given; another order selected here
        // changes nothing of it.
        if (selectOrder) {
            Order order;
            order.uuid = QStringLiteral("another-selected-order");
            m_core->env().selectedOrder.set(order);
        }
    }

    // The reference is good only while m_core holds a core: after configure() and before the core
    // is reset.
    MaxAgeCheckService &service() { return *m_core->core().maxAgeCheck(); }

    // Runs one statement on a connection of its own and returns the first column of the first row,
    // or an invalid QVariant if no row can be read. Further rows are ignored, so tests that care
    // about the number of rows ask for COUNT(*) separately.
    QVariant scalar(const QString &sql)
    {
        // The value is declared outside the inner block so that it outlives the query and the
        // connection handle. Both must be gone before removeDatabase(), or Qt warns that the
        // connection is still in use, and the name "check" is needed again by the next call.
        QVariant value;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(m_core->path());
            db.open();
            QSqlQuery query(sql, db);
            if (query.next())
                value = query.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return value;
    }

private Q_SLOTS:
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    void init()
    {
        m_server = std::make_unique<RawHttpServer>();
        QVERIFY(m_server->listen());
        serve();
    }

    void cleanup()
    {
        // The core goes first, while the server still stands, so requests under way are ended from
        // the client's side. Resetting an already empty pointer does nothing, which the test that
        // drops the core itself relies on.
        m_core.reset();
        m_server.reset();
    }

    void withoutTokensNothingIsSent()
    {
        // An empty list still leaves the switched-off entity in the configuration. The case is
        // thus "no active token", not "no entity".
        configure({});
        // The spy needs the service, which exists only after configure(), and has to be in place
        // before check() so that an early push is not missed.
        QSignalSpy pushes(&service(), &IService::push);
        const MaxLog record = awaitFuture(service().check(OrderUuid, "session-0"));
        QVERIFY(record.uuid.isEmpty());
        QVERIFY(!record.is_adult);
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes[0][0].value<PushType>(), PushType(1));
        QCOMPARE(pushes[0][1].toString(), QStringLiteral("Не задан ни один токен интеграции с MAX ID"));
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM max_logs")).toInt(), 0);
    }

    // The first legal entity is refused, the second approves: one push naming
    // the refusal, one row of the approval and its one journal row.
    void firstRefusedSecondApproved()
    {
        configure({{FailingEntity, QStringLiteral("fail-7f3a")}, {PassingEntity, QStringLiteral("ok-91c2")}});
        QSignalSpy pushes(&service(), &IService::push);
        const MaxLog record = awaitFuture(service().check(OrderUuid, "session-1"));
        QVERIFY(record.is_adult);
        QCOMPARE(record.sign, QStringLiteral("SIGN-2"));

        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes[0][0].value<PushType>(), PushType(3));
        // The entities configured here have no name field, and the expected text has nothing
        // between the colon and the full stop.
        QCOMPARE(pushes[0][1].toString(), QStringLiteral("Не удалась проверить MAX ID у юр.лица: . Ошибка: Сессия не найдена"));
        QCOMPARE(m_server->requests().size(), 2);
        const HttpRequest first = m_server->requests().at(0);
        // The token is sent as it stands, with no "Bearer" in front. The script in serve() depends
        // on this too, since it looks at how the header value starts.
        QCOMPARE(first.header("Authorization"), QByteArray("fail-7f3a"));
        QCOMPARE(first.query.toString(), QStringLiteral("session_id=session-1&verification_details=true"));

        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM max_logs")).toInt(), 1);
        // In SQLite, joining with || yields NULL as soon as one part is NULL. A match on the whole
        // string therefore also proves that none of the six columns was left empty.
        QCOMPARE(scalar(QStringLiteral("SELECT is_adult || '/' || response_is_ok || '/' || sign || '/' || request_id "
                                       "|| '/' || order_uuid || '/' || session_id FROM max_logs")).toString(),
                 QStringLiteral("1/1/SIGN-2/req-2/%1/session-1").arg(OrderUuid));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE name = 'max_logs'")).toInt(), 1);
        const QJsonObject body =
            QJsonDocument::fromJson(scalar(QStringLiteral("SELECT body FROM sync WHERE name = 'max_logs'"))
                                        .toString().toUtf8()).object();
        // Only the presence of the fields is checked here. The uuid is compared afterwards, which
        // ties the journal entry to the record the caller received.
        for (const char *field : {"uuid", "order_uuid", "request_id", "sign", "session_id", "is_adult",
                                  "response_is_ok", "response_body", "created_at", "updated_at"})
            QVERIFY2(body.contains(QLatin1String(field)), field);
        QCOMPARE(body.value(QLatin1String("uuid")).toString(), record.uuid);
    }

    // The stored answer and a flow asked back to back are written in the
    // order they were asked: the answer's write waits its turn behind a write
    // under way, and a flow dispatched after it comes after it in the journal.
    void answerAndFlowWrittenInOrder_data()
    {
        QTest::addColumn<bool>("flowFirst");
        QTest::newRow("answer, then flow") << false;
        QTest::newRow("flow, then answer") << true;
    }
    void answerAndFlowWrittenInOrder()
    {
        QFETCH(bool, flowFirst);
        configure({{PassingEntity, QStringLiteral("ok-91c2")}});
        // RETURNING 1 makes the INSERT produce a row, so scalar() gives a valid value only if the
        // order was really inserted. The flow below needs this order in status "created".
        QVERIFY(scalar(QStringLiteral("INSERT INTO `order` (uuid, status, created_at, updated_at) "
                                      "VALUES ('o-1', 'created', 1700000000, 1700000000) RETURNING 1")).isValid());
        // Starts with no permits, so the first write blocks in acquire() until the single
        // release() further down, and the writes submitted meanwhile queue up behind it.
        QSemaphore hold;
        // A failing check macro returns from the function and skips the release() below. The
        // callback gives the task scope a means to free the blocked write, which refers to the
        // semaphore in this stack frame.
        ScopedTasks tasks([&hold] { hold.release(); });
        QFuture<void> underWay = WriteOrder::instance().submit(tasks.wrap([&hold] { hold.acquire(); }));
        WriteOrder &order = WriteOrder::instance();
        const auto changeStatus = [this] {
            return m_core->core().dispatch(
                QStringLiteral("order_status"),
                QJsonObject{{"uuid", "o-1"}, {"statusName", "packaged"}, {"expectedStatus", "created"}});
        };
        QFuture<FlowResult> flow;
        if (flowFirst) {
            // The counter is read before the dispatch. Read afterwards, it might already include
            // the flow's place, and the wait for a higher number would run out.
            const quint64 placed = order.placesTaken();
            flow = changeStatus();
            QTRY_VERIFY(order.placesTaken() > placed); // the flow has its place
        }
        // Read anew, because in the flow-first case the counter has already risen. If it stood at
        // 5, the flow made it 6, and only 7 shows that the answer's write has a place; compared
        // with 5, the wait would pass too early.
        const quint64 placed = order.placesTaken();
        QFuture<MaxLog> check = service().check(OrderUuid, "session-7");
        QTRY_COMPARE(m_server->requests().size(), 1);
        QTRY_VERIFY(order.placesTaken() > placed); // the answer is read and its write has its place
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM max_logs")).toInt(), 0); // waits its turn
        if (!flowFirst)
            flow = changeStatus();
        hold.release();
        awaitFuture(check);
        QTRY_VERIFY(flow.isFinished());
        QVERIFY(underWay.isFinished());
        // The rowid gives the order of insertion into the journal. The inner SELECT sorts and the
        // outer one joins the names, so the result reads as one sequence, for instance
        // "max_logs,order".
        const QString written = scalar(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM sync "
                                                      "WHERE name IN ('max_logs', 'order') ORDER BY rowid)"))
                                    .toString();
        QCOMPARE(written, flowFirst ? QStringLiteral("order,max_logs") : QStringLiteral("max_logs,order"));
    }

    // Every entity refuses: one push each, the last answer stored as not adult.
    // An approval whose body is no JSON still counts: the status decides.
    void outcomesAreStoredOnce_data()
    {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<int>("pushes");
        // Reads as is_adult/response_is_ok/sign/request_id, with "-" for NULL. A refusal has no
        // sign but does have a request id, giving 0/0/-/req-1; the HTML body has neither, giving
        // 1/1/-/-.
        QTest::addColumn<QString>("stored");
        QTest::newRow("all refused") << QStringList{"fail", "fail"} << 2 << "0/0/-/req-1";
        QTest::newRow("no json") << QStringList{"odd"} << 0 << "1/1/-/-";
    }
    void outcomesAreStoredOnce()
    {
        QFETCH(QStringList, tokens);
        QFETCH(int, pushes);
        QFETCH(QString, stored);
        QList<std::pair<QString, QString>> active;
        // The numbered names sort in list order and come after "0z-switched-off", so here the
        // inactive entity stands first among the keys and has to be passed over to reach the
        // others.
        for (int i = 0; i < tokens.size(); ++i)
            active.append({QStringLiteral("entity-%1").arg(i), tokens[i]});
        configure(active);
        QSignalSpy pushed(&service(), &IService::push);
        awaitFuture(service().check(OrderUuid, "session-2"));
        QCOMPARE(pushed.size(), pushes);
        // Without IFNULL, one missing column would turn the whole joined string into NULL and hide
        // the other values.
        QCOMPARE(scalar(QStringLiteral("SELECT is_adult || '/' || response_is_ok || '/' || IFNULL(sign, '-') || '/' "
                                       "|| IFNULL(request_id, '-') FROM max_logs")).toString(), stored);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE name = 'max_logs'")).toInt(), 1);
    }

    // A row that cannot be stored (no order given) is not journalled either.
    void noSelectedOrderStoresNothing()
    {
        configure({{PassingEntity, QStringLiteral("ok-91c2")}}, false);
        LogCapture log;
        const MaxLog record = awaitFuture(service().check(QString(), "session-3"));
        // The caller still gets the approval. Failing to store the row shows only in the log and
        // in the empty tables, not in the returned record.
        QVERIFY(record.is_adult);
        QCOMPARE(log.matching(QStringLiteral("[MAXAGECHECKSERVICE] op=check status=error")).size(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM max_logs")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE name = 'max_logs'")).toInt(), 0);
    }

    // Silence: after the request's time-out nothing is tried further, pushed or stored.
    void silenceStoresNothing()
    {
        // The second entity would approve if it were asked, so a single request and an empty table
        // show that the check stopped at the silent one.
        configure({{FailingEntity, QStringLiteral("silent-55")}, {PassingEntity, QStringLiteral("ok-91c2")}});
        QSignalSpy pushes(&service(), &IService::push);
        LogCapture log;
        QFuture<MaxLog> check = service().check(OrderUuid, "session-4");
        // This limit has to stay longer than the request's own time-out, or the test would give up
        // before the check does.
        QVERIFY(waitFor(check, 45000));
        QCOMPARE(pushes.size(), 0);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(log.matching(QStringLiteral("[MAXAGECHECKSERVICE] op=check status=error")).size(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM max_logs")).toInt(), 0);
    }

    // A service that never answers holds no thread while the check waits,
    // and the terminal's core goes at once (a quit): the request is ended,
    // no further one goes out, and the check ends.
    void silenceHoldsNoThreadAndNoQuit()
    {
        configure({{FailingEntity, QStringLiteral("silent-55")}, {PassingEntity, QStringLiteral("ok-91c2")}});
        QFuture<MaxLog> check = service().check(OrderUuid, "session-6");
        // The request must have reached the server first. Otherwise the next lines might look at a
        // check that has not begun to wait.
        QTRY_COMPARE(m_server->requests().size(), 1);
        // waitForDone() returns true only once the global pool has no running task. A worker
        // blocked on the unanswered request would keep it waiting for the full 5 seconds and make
        // it return false.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QVERIFY(!check.isFinished());
        QElapsedTimer clock;
        clock.start();
        // The service goes with its core, so service() may not be called from here on. The future
        // is held by the test and can still be asked.
        m_core.reset();
        qInfo("the core went in %lld ms", qlonglong(clock.elapsed()));
        // Waiting for the request would take its whole time-out.
        QVERIFY2(clock.elapsed() < AsyncHttpRequest::GetTimeoutMs / 3, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY(check.isFinished());
        QCOMPARE(m_server->requests().size(), 1);
    }

    // Tokens never reach the log.
    void tokensAreNeverLogged()
    {
        // One token is refused and one accepted, so the log covers both paths. The tails make an
        // accidental match with other text unlikely.
        configure({{FailingEntity, QStringLiteral("fail-7f3a")}, {PassingEntity, QStringLiteral("ok-91c2")}});
        LogCapture log;
        awaitFuture(service().check(OrderUuid, "session-5"));
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains(QLatin1String("ok-91c2")) && !record.message.contains(QLatin1String("fail-7f3a")),
                     qPrintable(record.message));
    }

    // The reply body (the signature and the buyer's verification details) is
    // not in the logs database, where every level is stored by default and
    // whence records are pushed: only the outcome and the request id are.
    void replyBodiesAreNeverStoredInTheLogs()
    {
        configure({{FailingEntity, QStringLiteral("fail-7f3a")}, {PassingEntity, QStringLiteral("ok-91c2")}});
        QCOMPARE(awaitFuture(service().check(OrderUuid, "session-6")).sign, QStringLiteral("SIGN-2"));
        // The records must be written out before the query below reads the table, or lines still
        // waiting in the writer would be missing from the count.
        QVERIFY(m_core->core().logs()->writer()->flush());
        QSqlQuery stored(ThreadConnectionRegistry::instance()->logDatabase());
        QVERIFY(stored.exec(QStringLiteral("SELECT message FROM logs WHERE message LIKE '%MAXCHECKAGESERVICE%'")));
        QStringList lines;
        while (stored.next())
            lines << stored.value(0).toString();
        // Two entities were asked, so two lines are expected. Fixing the number also keeps the
        // loop below from passing over an empty list.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.filter(QStringLiteral("status=success request_id=\"req-2\"")).size() == 1, qPrintable(lines.join('\n')));
        for (const QString &line : std::as_const(lines))
            QVERIFY2(!line.contains(QLatin1String("SIGN-2")) && !line.contains(QLatin1String("verification_details")),
                     qPrintable(line));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
KV_TEST_GUILESS_MAIN(TestMaxAgeCheckService)
#include "tst_maxagecheckservice.moc"
