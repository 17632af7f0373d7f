#include "backofficefixture.h"
#include "futurewait.h"
#include "rawhttpserver.h"
#include "services/kvapi/asynchttprequest.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/networkexception.h"
#include "shared/threadconnectionregistry.h"
#include "testcaseregistry.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QNetworkRequest requestTo(const QString &path)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://demo.%1/terminal%2").arg(KVAPI::defaultHost(), path)));
    request.setRawHeader("X-App", "package");
    request.setRawHeader("X-Version-Name", "1.0.3");
    request.setRawHeader("X-Version-Code", "109");
    return request;
}

int liveReplies()
{
    return int(sharedNetworkAccessManager()->findChildren<QNetworkReply *>().size());
}

} // namespace

class TestAsyncHttpRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_backOffice = std::make_unique<BackOfficeFixture>(); }
    void cleanup()
    {
        m_backOffice.reset();
        QTRY_COMPARE(liveReplies(), 0);
    }

    // HTTP error statuses are no failure here: the reply comes back to be read.
    void errorStatusesCompleteWithTheReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("500") << 500 << int(QNetworkReply::InternalServerError);
    }
    void errorStatusesCompleteWithTheReply()
    {
        QFETCH(int, status);
        QFETCH(int, error);
        m_backOffice->emulator().addFault(QStringLiteral("/v1/ping"), BackOfficeEmulator::Fault::reply(status, "{}"));
        auto future = AsyncHttpRequest::post(requestTo(QStringLiteral("/v1/ping")), QByteArray(), false, 5000);
        QVERIFY(waitFor(future));
        QNetworkReply *reply = future.result();
        QCOMPARE(int(reply->error()), error);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        reply->deleteLater();
    }

    // Called on the main thread, the request goes out only at a later pass of
    // the event loop, so continuations attached right away always see it.
    void issuedAtALaterPass()
    {
        auto future = AsyncHttpRequest::post(requestTo(QStringLiteral("/v1/ping")), QByteArray(), false, 5000);
        QVERIFY(!future.isStarted());
        QVERIFY(m_backOffice->emulator().requests().isEmpty());
        QVERIFY(waitFor(future));
        QCOMPARE(m_backOffice->emulator().requests().size(), 1);
        future.result()->deleteLater();
    }

    // A request made on a pool thread is issued, and completed, on the main
    // thread: the reply lives there. (A continuation attached on the pool
    // thread runs on the main thread only if the reply is not in yet; on a
    // busy machine it may be, and then it runs where it was attached.)
    void poolThreadRequestGoesOutOnTheMainThread()
    {
        QThread *mainThread = QThread::currentThread();
        QThread *replyThread = nullptr;
        auto made = QtConcurrent::run([&] {
            return AsyncHttpRequest::post(requestTo(QStringLiteral("/v1/ping")), QByteArray(), false, 5000)
                .then([&](QNetworkReply *reply) {
                    replyThread = reply->thread();
                    reply->deleteLater();
                    return reply->error();
                });
        });
        QVERIFY(waitFor(made));
        auto future = made.result();
        QVERIFY(waitFor(future));
        QCOMPARE(future.result(), QNetworkReply::NoError);
        QCOMPARE(replyThread, mainThread);
    }

    // A back office that does not answer: the time-out exception, the reply
    // aborted and released, and the abort's finished() does not complete twice.
    void timeoutFailsAndReleasesTheReply()
    {
        m_backOffice->emulator().addFault(QStringLiteral("/v1/ping"), BackOfficeEmulator::Fault::hang());
        int continuations = 0;
        auto future = AsyncHttpRequest::post(requestTo(QStringLiteral("/v1/ping")), QByteArray(), false, 300);
        auto counted = future.then([&](QNetworkReply *) { ++continuations; }).onFailed([&](const NetworkException &) {
            ++continuations;
        });
        QVERIFY(waitFor(future));
        QVERIFY(waitFor(counted));
        const auto failure = failureOf<NetworkException>(future);
        QVERIFY(failure);
        QCOMPARE(failure->error, int(QNetworkReply::TimeoutError));
        QCOMPARE(failure->httpStatus, 1);
        QVERIFY(failure->body.isEmpty());
        QVERIFY(failure->isTransient());
        QTRY_COMPARE(liveReplies(), 0);
        QCOMPARE(continuations, 1);
    }

    // A reply that finishes first leaves the time-out without effect.
    void replyBeforeTimeout()
    {
        m_backOffice->emulator().addFault(QStringLiteral("/v1/ping"), BackOfficeEmulator::Fault::delay(50));
        auto future = AsyncHttpRequest::post(requestTo(QStringLiteral("/v1/ping")), QByteArray(), false, 400);
        QVERIFY(waitFor(future));
        QNetworkReply *reply = future.result();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QTest::qWait(500); // past the time-out: the reply must still be ours and intact
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("{}"));
        reply->deleteLater();
    }

    // Cancelling leaves the request running; its reply goes to no one and is released.
    void cancelledRequestReleasesItsReply()
    {
        m_backOffice->emulator().addFault(QStringLiteral("/v1/ping"), BackOfficeEmulator::Fault::held());
        auto future = AsyncHttpRequest::post(requestTo(QStringLiteral("/v1/ping")), QByteArray(), false, 5000);
        QTRY_COMPARE(m_backOffice->emulator().requests().size(), 1);
        future.cancel();
        QCOMPARE(m_backOffice->emulator().answerHeld(), 1);
        QTRY_COMPARE(liveReplies(), 0);
        QVERIFY(future.isCanceled());
        QCOMPARE(future.resultCount(), 0);
    }

    // A quit ends every request at once: one under way with its aborted
    // reply, one still waiting for its turn with the cancellation (it never
    // goes out). Requests made afterwards go out as usual.
    void abortAllEndsEveryOpenRequest()
    {
        m_backOffice->emulator().addFault(QStringLiteral("/v1/ping"), BackOfficeEmulator::Fault::hang());
        auto issued = AsyncHttpRequest::post(requestTo(QStringLiteral("/v1/ping")), QByteArray(), false, 60000);
        QTRY_COMPARE(m_backOffice->emulator().requests().size(), 1);
        auto waiting = AsyncHttpRequest::post(requestTo(QStringLiteral("/v1/sync-off")), QByteArray(), false, 60000);
        QCOMPARE(AsyncHttpRequest::openCount(), 2);

        QCOMPARE(AsyncHttpRequest::abortAll(), 2);
        QVERIFY(issued.isFinished());
        QVERIFY(waiting.isFinished());
        QCOMPARE(AsyncHttpRequest::openCount(), 0);
        QCOMPARE(issued.result()->error(), QNetworkReply::OperationCanceledError);
        issued.result()->deleteLater();
        const auto failure = failureOf<NetworkException>(waiting);
        QVERIFY(failure);
        QCOMPARE(failure->error, int(QNetworkReply::OperationCanceledError));
        QTest::qWait(100); // a negative check: the request that waited never goes out
        QCOMPARE(m_backOffice->emulator().requests().size(), 1);

        auto later = AsyncHttpRequest::post(requestTo(QStringLiteral("/v1/sync-off")), QByteArray(), false, 5000);
        QVERIFY(waitFor(later));
        QCOMPARE(m_backOffice->emulator().requests().size(), 2);
        later.result()->deleteLater();
    }

    void verbs()
    {
        BackOfficeEmulator &emulator = m_backOffice->emulator();
        QNetworkRequest request = requestTo(QStringLiteral("/v1/things/x"));
        const QList<QFuture<QNetworkReply *>> futures{
            AsyncHttpRequest::get(request, false),
            AsyncHttpRequest::put(request, "{}", false, 5000),
            AsyncHttpRequest::patch(request, "{}", false, 5000),
            AsyncHttpRequest::deleteResource(request, false, 5000),
        };
        for (const auto &future : futures) {
            QVERIFY(waitFor(future));
            future.result()->deleteLater();
        }
        QStringList methods;
        for (const HttpRequest &received : emulator.requests())
            methods << QString::fromLatin1(received.method);
        methods.sort();
        QCOMPARE(methods, QStringList({"DELETE", "GET", "PATCH", "PUT"}));
    }

    // A reply past the request's size cap is aborted and fails as soon as the
    // cap is passed, whether its length is announced or only grows; one
    // within the cap comes back whole.
    void replySizeCap_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("tooLarge");
        const QByteArray big(5000, 'x');
        QTest::newRow("announced past the cap") << RawHttpServer::response(200, big) << true;
        QTest::newRow("growing past the cap") << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big << true;
        QTest::newRow("within the cap") << RawHttpServer::response(200, QByteArray(1000, 'x')) << false;
    }
    void replySizeCap()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, tooLarge);
        RawHttpServer server;
        QVERIFY(server.listen());
        server.setScript([&](const HttpRequest &) { return RawHttpServer::Reply{reply}; });
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server.port())));
        request.setAttribute(AsyncHttpRequest::MaxReplyBytesAttribute, qint64(1000));

        auto future = AsyncHttpRequest::post(request, QByteArray(), false, 5000);
        QVERIFY(waitFor(future));
        const auto failure = failureOf<NetworkException>(future);
        QCOMPARE(bool(failure), tooLarge);
        if (tooLarge) {
            QCOMPARE(failure->error, int(NetworkException::ReplyTooLargeError));
            QVERIFY(!failure->isTransient());
        } else {
            QCOMPARE(future.result()->readAll().size(), 1000);
            future.result()->deleteLater();
        }
    }

private:
    std::unique_ptr<BackOfficeFixture> m_backOffice;
};

KV_TEST_GUILESS_MAIN(TestAsyncHttpRequest)
#include "tst_asynchttprequest.moc"
