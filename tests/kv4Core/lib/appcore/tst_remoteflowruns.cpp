#include "appcore/appcore.h"
#include "services/syncdb/shared/refusaltally.h"
#include "fakelocaltransport.h"
#include "futurewait.h"
#include "logcapture.h"
#include "registeredflow.h"
#include "scriptcallbacks.h"
#include "shared/textexception.h"
#include "testappcore.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QTest>

namespace {

using FlowPromise = QSharedPointer<QPromise<FlowResult>>;

// What a caller hears when no answer came.
const QString NoAnswer = QStringLiteral("Сервер не ответил|Проверьте, выполнено ли действие, и повторите при необходимости");

// A core whose peer synchronisation runs over a fake transport, as after the
// first synchronisation.
struct PeerCore
{
    FakeLocalTransports transports;
    TestAppCore app;

    PeerCore() { app.core().localSync()->run(); }
    FakeLocalTransport &peer() { return *transports.last(); }

    // Another terminal asks for `name`; the future of the answer.
    QFuture<FlowResult> ask(const QString &name, const QJsonObject &args)
    {
        const FlowPromise promise = FlowPromise::create();
        const QFuture<FlowResult> answer = promise->future();
        Q_EMIT peer().runFlow(name, args, promise);
        return answer;
    }
    QVariant scalar(const QString &sql)
    {
        QSqlQuery query(app.core().appServices().dbService->database());
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }
};

} // namespace

class TestRemoteFlowRuns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A packing step asked by another terminal runs here for real: the row
    // changes, the change is journalled, and the answer is a success.
    void runsAnOrderOperation()
    {
        PeerCore core;
        QSqlQuery seed(core.app.core().appServices().dbService->database());
        QVERIFY(seed.exec("INSERT INTO `order` (uuid, number, status, created_at, updated_at) "
                          "VALUES ('o-1', '17', 'created', 1700000000, 1700000000)"));
        const int unsent = core.app.env().syncModel.rowCount();
        const QFuture<FlowResult> answer =
            core.ask("order_status", QJsonObject{{"uuid", "o-1"}, {"statusName", "packaged"}});
        QVERIFY(waitFor(answer));
        QVERIFY(!answer.result().isError());
        QCOMPARE(core.scalar("SELECT status FROM `order` WHERE uuid = 'o-1'").toString(), "packaged");
        QVERIFY(QTest::qWaitFor([&] { return core.app.env().syncModel.rowCount() == unsent + 1; }));
    }

    // Sign-in and sign-out, shifts, the database reset and every other
    // operation outside the orders and receipts are refused without running:
    // the asking terminal gets an error answer with a message and a
    // description, and the refusal is logged without the arguments.
    void refusesEverythingElse_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"remove_db", "auth_domain", "auth_pin_code", "auth_qr", "logout_user", "open_shift",
                                 "close_shift", "open_personal_shift", "close_personal_shift", "init_user_flow",
                                 "hard_remove_order", "create_client", "save_warehouse_api_flow", "secret_menu",
                                 "ORDER_STATUS", ""})
            QTest::newRow(*name ? name : "empty") << QString::fromLatin1(name);
    }
    void refusesEverythingElse()
    {
        QFETCH(QString, name);
        PeerCore core;
        RegisteredFlow standIn(name);
        LogCapture log;
        const qint64 refusedBefore = RefusalTally::memberMessages().counted(QStringLiteral("run-refused"));
        const QFuture<FlowResult> answer = core.ask(name, QJsonObject{{"code", "4321"}, {"domain", "cafe"}});
        QVERIFY(answer.isFinished());
        const std::optional<TextException> refusal = failureOf<TextException>(answer);
        QVERIFY(refusal.has_value());
        QCOMPARE(refusal->text(), "Действие недоступно");
        QVERIFY(!refusal->description().isEmpty());
        QVERIFY(standIn.calls().isEmpty());
        // Counted with the other refusals of what peers send (a peer may ask
        // any number of times), naming the flow and never its arguments.
        QCOMPARE(RefusalTally::memberMessages().counted(QStringLiteral("run-refused")) - refusedBefore, 1);
        QVERIFY(log.matching("[FLOW][REMOTE][RUN]").isEmpty());
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains("4321"), qPrintable(record.message));
        QVERIFY(log.matching("[FLOW] name=").isEmpty());
    }

    // An allowed operation's own failure, and one this build does not have,
    // reach the asking terminal as the error they are.
    void passesFailuresOn()
    {
        PeerCore core;
        RegisteredFlow failing("remove_order", {QJSValue("Неудалось найти заказ"), QJSValue("o-9")});
        const std::optional<TextException> failure =
            failureOf<TextException>(awaitAnswer(core.ask("remove_order", QJsonObject{{"uuid", "o-9"}})));
        QVERIFY(failure.has_value());
        QCOMPARE(failure->text(), "Неудалось найти заказ");
        QCOMPARE(failure->description(), "o-9");
        QCOMPARE(failing.calls().size(), 1);

        // An allowed key whose operation this build lacks: taken out of the registry for the question.
        const auto own = FlowFactory::registry().take("create_receipt_item");
        const std::optional<TextException> unknown =
            failureOf<TextException>(awaitAnswer(core.ask("create_receipt_item", QJsonObject())));
        FlowFactory::registry().insert("create_receipt_item", own);
        QVERIFY(unknown.has_value());
        QCOMPARE(unknown->text(), "Неизвестное действие");
    }

    // The run is logged with its arguments, secrets masked at any depth.
    void logsTheRunWithoutSecrets()
    {
        PeerCore core;
        RegisteredFlow standIn("select_order");
        LogCapture log;
        const QJsonObject args{{"uuid", "o-1"},
                               {"pin", "1234"},
                               {"user", QJsonObject{{"token", "tok-secret"}, {"password", "pa55"}}},
                               {"codes", QJsonArray{QJsonObject{{"code", "9876"}}}}};
        QVERIFY(waitFor(core.ask("select_order", args)));
        const auto lines = log.matching("[FLOW][REMOTE][RUN] name=\"select_order\" status=ok args=");
        QCOMPARE(lines.size(), 1);
        const QString line = lines.first().message;
        QCOMPARE(lines.first().function, "AppCore::runRemoteDispatch");
        QVERIFY(line.contains("o-1"));
        for (const char *secret : {"1234", "tok-secret", "pa55", "9876"})
            QVERIFY2(!line.contains(secret), secret);
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains("tok-secret"), qPrintable(record.message));
        QCOMPARE(standIn.calls(), QList<QJsonObject>{args});
    }

    // A promise that the asking side already gave up on is left alone.
    void leavesAFinishedPromiseAlone()
    {
        PeerCore core;
        RegisteredFlow standIn("clear_order");
        const FlowPromise promise = FlowPromise::create();
        promise->start();
        promise->future().cancel();
        Q_EMIT core.peer().runFlow("clear_order", QJsonObject(), promise);
        QVERIFY(QTest::qWaitFor([&] { return standIn.calls().size() == 1; }));
        QVERIFY(promise->future().isCanceled());
    }

    // Asking the master: with nobody to ask the callback hears "Сервер не
    // доступен" at once; otherwise each call gets the answer to its own
    // request, whatever order the answers come in, and only once.
    void remoteDispatchHandsEachCallItsOwnAnswer()
    {
        PeerCore core;
        ScriptCallbacks calls;
        const auto answers = [&] { return calls.answers(); };
        AppCore &appCore = core.app.core();

        appCore.remoteDispatch("order_status", QJsonObject(), calls.callback("alone"));
        QCOMPARE(answers(), QStringList{"alone:Сервер не доступен|Попробуйте в другой раз"});
        QVERIFY(core.peer().askedFlows.isEmpty());

        core.peer().setConnected(true);
        appCore.remoteDispatch("order_status", QJsonObject{{"uuid", "o-1"}}, calls.callback("a"));
        appCore.remoteDispatch("clear_order", QJsonObject(), calls.callback("b"));
        QCOMPARE(core.peer().askedFlows.size(), 2);
        QCOMPARE(core.peer().askedFlows.first().first, QStringLiteral("order_status"));
        // An answer of another command with the same request id is no answer.
        Q_EMIT core.peer().flowResult(QJsonObject{{"cmd", "sync"}, {"request_id", "run-1"}, {"status", "error"},
                                                  {"error_message", "Чужой"}});
        Q_EMIT core.peer().flowResult(QJsonObject{{"cmd", "runFlow"}, {"request_id", "run-2"}, {"status", "error"},
                                                  {"error_message", "Нет"}, {"error_description", "d"}});
        Q_EMIT core.peer().flowResult(QJsonObject{{"cmd", "runFlow"}, {"request_id", "run-1"}, {"status", "ok"}});
        Q_EMIT core.peer().flowResult(QJsonObject{{"cmd", "runFlow"}, {"request_id", "run-1"}, {"status", "ok"}});
        QCOMPARE(answers(), (QStringList{"alone:Сервер не доступен|Попробуйте в другой раз", "b:Нет|d", "a:|"}));
    }

    // A run nobody answers is given up after the time-out, and one whose
    // connection the transport reports lost at once: each callback hears
    // "Сервер не ответил" exactly once, and a late answer changes nothing.
    void remoteDispatchNeverWaitsForEver()
    {
        PeerCore core;
        ScriptCallbacks calls;
        const auto answers = [&] { return calls.answers(); };
        AppCore &appCore = core.app.core();
        appCore.setRemoteRunTimeout(300);
        core.peer().setConnected(true);
        LogCapture log;

        appCore.remoteDispatch("order_status", QJsonObject(), calls.callback("silent"));
        appCore.remoteDispatch("clear_order", QJsonObject(), calls.callback("lost"));
        Q_EMIT core.peer().flowRunLost("run-2");
        QCOMPARE(answers(), QStringList{"lost:" + NoAnswer});
        QVERIFY(QTest::qWaitFor([&] { return answers().size() == 2; }, 10000));
        QCOMPARE(answers().last(), "silent:" + NoAnswer);
        Q_EMIT core.peer().flowResult(QJsonObject{{"cmd", "runFlow"}, {"request_id", "run-1"}, {"status", "ok"}});
        Q_EMIT core.peer().flowRunLost("run-1");
        QTest::qWait(400); // a negative check: past the time-out, no callback hears anything more
        QCOMPARE(answers().size(), 2);
        QCOMPARE(log.matching("[FLOW][REMOTE] name=\"clear_order\" status=error msg=connection-lost").size(), 1);
        QCOMPARE(log.matching("[FLOW][REMOTE] name=\"order_status\" status=error msg=timeout").size(), 1);
    }

    // The changes the peers send the master reach the back-office journal;
    // the start of the core starts the facade first, and the quit stops it
    // first, once.
    void wiresThePeerSynchronisation()
    {
        FakeLocalTransports transports;
        TestAppCore app;
        LogCapture log;
        app.core().run();
        QCOMPARE(transports.made.size(), 1);
        const auto lines = log.records();
        QVERIFY(lines.size() >= 2);
        QVERIFY(lines.at(0).message.contains("[APPCORE] op=run"));
        QVERIFY(lines.at(1).message.contains("[SYNC][LOCAL] op=run status=ok"));

        const int unsent = app.env().syncModel.rowCount();
        Q_EMIT transports.last()->needBackSync(
            QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", "o-7"}, {"status", "given"}}}}});
        QVERIFY(QTest::qWaitFor([&] { return app.env().syncModel.rowCount() == unsent + 1; }));

        QPointer<FakeLocalTransport> transport = transports.last();
        // Offline, the quit sends nothing to a back office this test has not.
        app.env().isOnline.set(false);
        QMetaObject::invokeMethod(&app.core(), "prepareQuit");
        QCOMPARE(transport->stops, 1);
        QVERIFY(!app.core().localSync()->transport());
    }

private:
    static QFuture<FlowResult> awaitAnswer(QFuture<FlowResult> answer)
    {
        waitFor(answer);
        return answer;
    }
};

KV_TEST_GUILESS_MAIN(TestRemoteFlowRuns)
#include "tst_remoteflowruns.moc"
