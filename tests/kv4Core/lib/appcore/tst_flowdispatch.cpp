/*
 * Drives `AppCore::dispatch` with small flows registered here and checks what comes back and what
 * is logged. A call goes from a name and JSON arguments through the check of long keys and the
 * factory to the `run` of a flow, whose list of values ends as a result, a thrown `TextException`
 * or the arguments of a script callback. `EchoFlow` returns the list it was given, so a test picks
 * the outcome through the arguments alone. The tests share one `TestAppCore`, and those that look
 * at log records create a `LogCapture` before the call.
 */
#include "appcore/appcore.h"
#include "appcore/flowarguments.h"
#include "appcore/flowfactory.h"
#include "logcapture.h"
#include "registeredflow.h"
#include "scopedtasks.h"
#include "shared/textexception.h"
#include "shared/writeorder/writeorder.h"
#include "testappcore.h"
#include "testcaseregistry.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {

// Bools and numbers keep their type, since `[true]` and `[false]` lead to different outcomes.
// Anything that is not a bool, number or text, such as null or a nested list, becomes an empty
// string, because `toString` gives that for it.
QList<QJSValue> toValues(const QJsonArray &array)
{
    QList<QJSValue> values;
    for (const QJsonValue &value : array) {
        if (value.isBool())
            values << QJSValue(value.toBool());
        else if (value.isDouble())
            values << QJSValue(value.toDouble());
        else
            values << QJSValue(value.toString());
    }
    return values;
}

// Answers with its "result" argument, on a pool thread when "async" is set;
// with "spin", it looks at that work only after that many idle turns, so the
// pool has often just finished it, and the answer follows it at once.
class EchoFlow : public IFlow
{
public:
    EchoFlow(AppEnv *env, const AppServices &services, FlowRequest request)
        : IFlow(env, services, std::move(request), QStringLiteral("echo_flow"))
    {
    }
    // The check handed to `nested` accepts everything, as a result may hold any mix of values.
    static FlowKeys requestKeys()
    {
        return {FlowKey::nested("result", [](const QJsonValue &, const char *) {}), FlowKey::flag("async"),
                FlowKey::count("spin")};
    }
    QFuture<QList<QJSValue>> run() override
    {
        const QList<QJSValue> values = toValues(request.nested("result").toArray());
        // Without "async" the future is already finished when `run` returns, so the dispatcher is
        // tested with ready answers as well as with answers from the pool.
        if (!request.flag("async"))
            return QtFuture::makeReadyFuture<QList<QJSValue>>(QList<QJSValue>(values));
        // `values` is captured by copy, so the work on the pool needs nothing of the flow object.
        QFuture<QList<QJSValue>> running = QtConcurrent::run([values] { return values; });
        const int turns = request.count("spin");
        // `volatile` keeps the compiler from removing a loop that has no other effect. A count of
        // 0 skips it.
        for (volatile int turn = 0; turn < turns;)
            turn = turn + 1;
        // Awaited away from its turn, as a flow's pool or network work is:
        // when `run` returns, the flow has done all it does.
        WriteOrder::awaitAway(running);
        return running;
    }
};

// Inherits the log name `echo_flow`, by which `registryByName` can tell it from `SecondFlow`.
class FirstFlow : public EchoFlow
{
public:
    using EchoFlow::EchoFlow;
};
// Only its log name matters: the test creates this flow and reads the name without running it.
class SecondFlow : public IFlow
{
public:
    SecondFlow(AppEnv *env, const AppServices &services, FlowRequest request)
        : IFlow(env, services, std::move(request), QStringLiteral("second_flow"))
    {
    }
    static FlowKeys requestKeys() { return {}; }
    QFuture<QList<QJSValue>> run() override { return QtFuture::makeReadyFuture<QList<QJSValue>>(QList<QJSValue>()); }
};

} // namespace

// The order of the two "test_twice" lines matters, because `registryByName` expects the flow
// registered last to be the one that is made.
KV_REGISTER_FLOW("test_echo", EchoFlow)
KV_REGISTER_FLOW("test_twice", FirstFlow)
KV_REGISTER_FLOW("test_twice", SecondFlow)

class TestFlowDispatch : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestAppCore> m_app;

    // `resultJson` must be the text of a JSON array. `array()` gives an empty list for anything
    // else, and an empty list counts as success.
    static QJsonObject echo(const char *resultJson, bool async = false)
    {
        return {{"result", QJsonDocument::fromJson(resultJson).array()}, {"async", async}};
    }

private Q_SLOTS:
    void initTestCase() { m_app = std::make_unique<TestAppCore>(); }
    void cleanupTestCase() { m_app.reset(); }

    // Registrations made by a test program reach the core's registry; a later one replaces.
    void registryByName()
    {
        QVERIFY(FlowFactory::registry().contains(QStringLiteral("test_echo")));
        // No environment or services are needed, since the flow is only asked for its log name and
        // never run.
        std::unique_ptr<IFlow> twice(FlowFactory::create(QStringLiteral("test_twice"), nullptr, {}, {}));
        QCOMPARE(twice->logName(), QStringLiteral("second_flow"));
        // A single entry shows that the second registration took the place of the first and was
        // not added beside it.
        QCOMPARE(FlowFactory::registry().count(QStringLiteral("test_twice")), 1);
        LogCapture log;
        // Names are matched with their case. An unknown name still gives a flow object and not
        // null, so it can be asked for its log name like any other.
        std::unique_ptr<IFlow> other(FlowFactory::create(QStringLiteral("TEST_ECHO"), nullptr, {}, {}));
        QCOMPARE(other->logName(), QStringLiteral("unknown_flow"));
        const auto warnings = log.matching(QStringLiteral("[FLOW][FACTORY] status=error reason=unknown-flow-type"));
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.first().message,
                 QStringLiteral("[FLOW][FACTORY] status=error reason=unknown-flow-type name=\"TEST_ECHO\""));
        QCOMPARE(warnings.first().level, int(LogWarning));
        QCOMPARE(warnings.first().function, QStringLiteral("FlowFactory::create"));
    }

    void resultLists_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<bool>("async");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        // The first element decides: none, false or an empty text is a success; true or any other
        // text in these rows is a failure. So `["", "ignored"]` succeeds and still hands on its
        // second element as the description, and a bool arrives as its text, "false" or "true".
        QTest::newRow("empty") << QByteArray("[]") << false << false << QString() << QString();
        QTest::newRow("false") << QByteArray("[false]") << false << false << "false" << QString();
        QTest::newRow("empty message") << QByteArray(R"(["", "ignored"])") << false << false << QString() << "ignored";
        QTest::newRow("true") << QByteArray("[true]") << false << true << "true" << QString();
        QTest::newRow("message only") << QByteArray(R"(["Нет заказа"])") << true << true << "Нет заказа" << QString();
        QTest::newRow("message and description") << QByteArray(R"(["Ошибка","подробно"])") << true << true
                                                 << "Ошибка" << "подробно";
    }
    void resultLists()
    {
        QFETCH(QByteArray, result);
        QFETCH(bool, async);
        QFETCH(bool, error);
        QFETCH(QString, message);
        QFETCH(QString, description);
        LogCapture log;
        QFuture<FlowResult> future = m_app->core().dispatch(QStringLiteral("test_echo"), echo(result, async));
        // A failing list does not come back as a `FlowResult`; `result()` throws it as a
        // `TextException`. The `QVERIFY` at the start of each branch catches the opposite outcome,
        // such as a row that should fail but answers.
        try {
            const FlowResult answer = future.result();
            QVERIFY(!error);
            QCOMPARE(answer.message(), message);
            QCOMPARE(answer.description(), description);
        } catch (const TextException &e) {
            QVERIFY(error);
            QCOMPARE(e.text(), message);
            QCOMPARE(e.description(), description);
        }
        // Read without waiting, so the record has to be written before the future gives its
        // answer. A failure is a warning with both texts, a success a debug line without them.
        const auto results = log.matching(QStringLiteral("[FLOW_RESULT] name=\"test_echo\""));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().level, error ? int(LogWarning) : int(LogDebug));
        // The expected name is that of the lambda inside `dispatch` that writes the record, so
        // moving the log call into another function changes this text.
        QCOMPARE(results.first().function, QStringLiteral("AppCore::dispatch::<lambda_1>::operator ()"));
        const QString expected = error ? QStringLiteral("[FLOW_RESULT] name=\"test_echo\" status=error msg=\"%1\" desc=\"%2\"")
                                             .arg(message, description)
                                       : QStringLiteral("[FLOW_RESULT] name=\"test_echo\" status=ok");
        QCOMPARE(results.first().message, expected);
    }

    void unknownNameFails()
    {
        LogCapture log;
        try {
            // `waitForFinished` throws the stored exception, so `QFAIL` is reached only when the
            // call ended without one.
            m_app->core().dispatch(QStringLiteral("secret_menu"), {}).waitForFinished();
            QFAIL("no exception");
        } catch (const TextException &e) {
            QCOMPARE(e.text(), QStringLiteral("Неизвестное действие"));
            QCOMPARE(e.description(), QString());
        }
        const auto records = log.records();
        QVERIFY(records.size() >= 3);
        // The call is recorded first and the warning of the factory second, so a call under an
        // unknown name still leaves its own line.
        QVERIFY(records.at(0).message.startsWith(QStringLiteral("[FLOW] name=\"secret_menu\" args=")));
        QVERIFY(records.at(1).message.startsWith(QStringLiteral("[FLOW][FACTORY]")));
    }

    // A key longer than 64 characters anywhere in the arguments is refused
    // before any flow is made, with one warning line that names it (never
    // its text); keys of 64 characters, numbers and other long texts pass.
    void oversizedKeysAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("refused"); // the member named, or empty when the call runs
        // 64 is the longest length accepted and 65 the shortest refused, so the two texts sit on
        // either side of the limit.
        const QString key64(64, QLatin1Char('k'));
        const QString key65(65, QLatin1Char('k'));
        // Used both as a key, where it is refused, and as a comment, where the same length passes.
        const QString huge(10 * 1024 * 1024, QLatin1Char('u'));
        QTest::newRow("uuid of 10 MB") << QJsonObject{{"uuid", huge}, {"statusName", "given"}} << "uuid";
        QTest::newRow("uuid of 65") << QJsonObject{{"uuid", key65}} << "uuid";
        QTest::newRow("uuid of 64") << QJsonObject{{"uuid", key64}} << "";
        QTest::newRow("order_uuid") << QJsonObject{{"order_uuid", key65}} << "order_uuid";
        QTest::newRow("text id") << QJsonObject{{"menu_id", key65}} << "menu_id";
        QTest::newRow("key") << QJsonObject{{"key", key65}} << "key";
        // The refusal names the member that directly holds the long text, `receipt_uuid`, and not
        // the outer list `items`.
        QTest::newRow("nested in a list") << QJsonObject{{"items", QJsonArray{QJsonObject{{"uuid", "a"}},
                                                                             QJsonObject{{"receipt_uuid", key65}}}}}
                                          << "receipt_uuid";
        // Plain texts in a list have no member name of their own, so the list is named. The first
        // element passes, which shows that the check goes on past it.
        QTest::newRow("list of uuids") << QJsonObject{{"uuids", QJsonArray{"a", key65}}} << "uuids";
        // Written out in full, 1e300 has 301 digits, but a number is not measured as text.
        QTest::newRow("numeric id") << QJsonObject{{"id", 1e300}, {"user_id", 5}} << "";
        QTest::newRow("long comment") << QJsonObject{{"uuid", key64}, {"comment", huge}} << "";
        QTest::newRow("list of comments") << QJsonObject{{"comments", QJsonArray{huge}}} << "";
    }
    void oversizedKeysAreRefused()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, refused);
        // Its `calls()` tells whether a dispatch got as far as the flow: 1 for accepted arguments,
        // 0 for refused ones.
        const RegisteredFlow probe(QStringLiteral("test_probe"));
        LogCapture log;
        QString failure;
        try {
            m_app->core().dispatch(QStringLiteral("test_probe"), args).waitForFinished();
        } catch (const TextException &e) {
            // Text and description are joined so that one comparison covers both. The string stays
            // empty when nothing is thrown.
            failure = e.text() + QLatin1Char('|') + e.description();
        }
        const auto lines = log.matching(QStringLiteral("oversized-key"));
        if (refused.isEmpty()) {
            QCOMPARE(failure, QString());
            QCOMPARE(probe.calls().size(), 1);
            QCOMPARE(lines.size(), 0);
            return;
        }
        QCOMPARE(failure, QStringLiteral("Неверные данные|Значение «%1» длиннее 64 знаков").arg(refused));
        QCOMPARE(probe.calls().size(), 0);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, int(LogWarning));
        // The logged length is that of the refused value: 10485760 for the uuid of 10 MB. The rows
        // without a "uuid" at the top level use `key65`, hence the fixed 65.
        QVERIFY2(lines.first().message.endsWith(QStringLiteral(" key=\"%1\" length=%2")
                                                    .arg(refused)
                                                    .arg(args.contains("uuid") ? args.value("uuid").toString().size()
                                                                               : 65)),
                 qPrintable(lines.first().message));
        // Covers every captured record, the line of the call included: even a key of 10 MB must
        // not swell the log. Only refused rows get here, as accepted ones have returned above.
        for (const auto &record : log.records())
            QVERIFY(record.message.size() < 2048);
    }

    // Secrets are masked at any depth; other values stay; only the record is cut.
    void argumentsInTheLog_data()
    {
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QString>("logged");
        QTest::newRow("pin code") << QByteArray(R"({"code":"1234"})") << R"({"code":"***"})";
        // The expected texts have their members in alphabetical order, because `QJsonObject` keeps
        // them sorted: "name" comes before "password" although the input has them the other way
        // round.
        QTest::newRow("nested password") << QByteArray(R"({"user":{"password":"pw","name":"A"}})")
                                         << R"({"user":{"name":"A","password":"***"}})";
        QTest::newRow("token in list") << QByteArray(R"({"list":[{"access_token":"t"}]})")
                                       << R"({"list":[{"access_token":"***"}]})";
        QTest::newRow("login") << QByteArray(R"({"login":"admin","uuid":"u1"})") << R"({"login":"***","uuid":"u1"})";
        // Upper case does not hide a secret name, and a number is replaced by the text "***" just
        // as a string is.
        QTest::newRow("pin") << QByteArray(R"({"PIN":5555})") << R"({"PIN":"***"})";
        QTest::newRow("pin_code") << QByteArray(R"({"pin_code":"1111"})") << R"({"pin_code":"***"})";
        QTest::newRow("token") << QByteArray(R"({"token":"t","domain":"demo"})") << R"({"domain":"demo","token":"***"})";
        QTest::newRow("plain") << QByteArray(R"({"uuid":"u1","statusName":"given"})")
                               << R"({"statusName":"given","uuid":"u1"})";
    }
    void argumentsInTheLog()
    {
        QFETCH(QByteArray, args);
        QFETCH(QString, logged);
        QCOMPARE(loggedFlowArguments(QJsonDocument::fromJson(args).object()), logged);
    }

    void argumentsCutAtAByte()
    {
        // 600 letters of two UTF-8 bytes each make 1200 bytes, which is more than the limit of
        // 1024.
        const QJsonObject args{{"text", QString(600, QChar(0x436))}};
        const QString logged = loggedFlowArguments(args);
        // The cut at 1024 bytes falls inside a letter, and the half left over becomes a
        // replacement character of three bytes: 1023 whole bytes plus 3 is 1026, or 1024 + 2.
        QCOMPARE(logged.toUtf8().size() <= 1024 + 2, true);
        QVERIFY(logged.startsWith(QStringLiteral("{\"text\":\"")));
        QCOMPARE(logged.back(), QChar(QChar::ReplacementCharacter));
        // The opening `{"text":"` takes 9 bytes. The remaining 1015 hold 507 whole letters, and
        // the odd byte is the half letter checked above.
        QCOMPARE(logged.count(QChar(0x436)), (1024 - 9) / 2);
    }

    void callRecordMasksSecrets()
    {
        LogCapture log;
        QJsonObject args = echo("[]");
        // `EchoFlow` does not declare "code" among its keys. The call still finishes without an
        // exception, so the value matters only for the log.
        args.insert(QStringLiteral("code"), QStringLiteral("98765"));
        m_app->core().dispatch(QStringLiteral("test_echo"), args).waitForFinished();
        const auto calls = log.matching(QStringLiteral("[FLOW] name=\"test_echo\" args="));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().level, int(LogDebug));
        QVERIFY(!calls.first().message.contains(QStringLiteral("98765")));
        QVERIFY(calls.first().message.contains(QStringLiteral("***")));
    }

    // The script form hands the list to the callback on the main thread,
    // whatever it holds; its record tells a failure from a success.
    void scriptCallback_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("error list") << "test_echo" << QByteArray(R"(["bad","worse"])") << "bad|worse"
                                    << R"( status=error msg="bad" desc="worse")";
        QTest::newRow("async success") << "test_echo" << QByteArray("[]") << "" << " status=ok";
        // The list of an unknown flow has one element. A second one, even if empty, would leave a
        // trailing `|` in the received text, while the record writes `desc=""` all the same.
        QTest::newRow("unknown") << "secret_menu" << QByteArray("[]") << "Неизвестное действие"
                                 << R"( status=error msg="Неизвестное действие" desc="")";
    }
    void scriptCallback()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, result);
        QFETCH(QString, received);
        QFETCH(QString, recorded);
        // The engine belongs to the test's thread and must not be entered from another one, so an
        // answer from the pool has to be brought back here before the callback is called.
        QJSEngine engine;
        engine.globalObject().setProperty(QStringLiteral("calls"), 0);
        // `received` is not declared inside the function, so the assignment creates a global that
        // the test can read. Joining the arguments with `|` shows their number as well as their
        // texts.
        const QJSValue callback = engine.evaluate(QStringLiteral(
            "(function() { calls += 1; received = Array.prototype.slice.call(arguments).join('|'); })"));
        LogCapture log;
        m_app->core().dispatch(name, echo(result, true), callback);
        // The callback comes through the event loop, which this wait keeps turning; the checks
        // below rely on it having run.
        QTRY_COMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 1);
        QCOMPARE(engine.globalObject().property(QStringLiteral("received")).toString(), received);
        const auto results = log.matching(QStringLiteral("[FLOW_RESULT] name="));
        QCOMPARE(results.size(), 1);
        QVERIFY2(results.first().message.endsWith(recorded), qPrintable(results.first().message));
        QCOMPARE(results.first().level, int(recorded == " status=ok" ? LogDebug : LogWarning));
    }

    // Thousands of flows whose work ends on the pool just as the dispatcher
    // attaches its step, dispatched from several threads and in the script
    // form side by side: every future carries its own result once, and every
    // callback is called once, with its own list.
    void eachDispatchAnswersOnce()
    {
        const int perThread = 2500;
        const int threads = 4;
        const auto args = [](int n) {
            // The empty first element marks a success, so the number travels as the description: 7
            // becomes `["", "7"]`.
            QJsonObject echoed = echo(QByteArrayLiteral("[\"\", \"") + QByteArray::number(n) + QByteArrayLiteral("\"]"), true);
            // Spreads the idle turns over 0 to 19999, so that the moment a flow looks at its pool
            // work differs from call to call: n = 1 gives 37, and n = 541 gives 20017 % 20000 =
            // 17.
            echoed.insert(QStringLiteral("spin"), (n * 37) % 20000);
            return echoed;
        };
        // The dispatching threads only count wrong answers here, hence the atomic; the comparison
        // is made on the test's thread after they have ended.
        std::atomic<int> wrong{0};
        ScopedTasks dispatchers({}, 120000);
        for (int t = 0; t < threads; ++t) {
            // `t` is copied because the loop changes it while the threads are running, and each
            // thread derives its own range of numbers from it: thread 2 uses 5000 to 7499.
            dispatchers.thread([&, t] {
                // Up to 64 under way at a time, so the pool threads are awake
                // and finish each flow within the few turns it spins.
                QList<std::pair<int, QFuture<FlowResult>>> running;
                // `result()` blocks until the flow has answered, so emptying the list also waits
                // for everything in it.
                const auto check = [&] {
                    for (auto &[n, future] : running) {
                        if (future.result().description() != QString::number(n))
                            wrong.fetch_add(1);
                    }
                    running.clear();
                };
                for (int i = 0; i < perThread; ++i) {
                    const int n = t * perThread + i;
                    running.append({n, m_app->core().dispatch(QStringLiteral("test_echo"), args(n))});
                    // 2500 is 39 × 64 + 4, so the last four futures of a thread are checked by the
                    // call after the loop.
                    if (running.size() == 64)
                        check();
                }
                check();
            });
        }
        QJSEngine engine;
        engine.globalObject().setProperty(QStringLiteral("seen"), engine.newArray());
        // `n` is the second value of the list and arrives as text; `toInt` turns it back into a
        // number below.
        const QJSValue callback = engine.evaluate(QStringLiteral("(function(message, n) { seen.push(n); })"));
        const int scripted = 1500;
        // Runs on the test's thread while the dispatchers are at work, so that both forms of
        // `dispatch` compete for the pool.
        for (int n = 0; n < scripted; ++n)
            m_app->core().dispatch(QStringLiteral("test_echo"), args(n), callback);
        QVERIFY(dispatchers.waitAll(120000));
        QCOMPARE(wrong.load(), 0);
        // This settles only how many callbacks came; which ones they were is checked next.
        QTRY_COMPARE_WITH_TIMEOUT(engine.globalObject().property(QStringLiteral("seen")).property("length").toInt(),
                                  scripted, 60000);
        const QJSValue seen = engine.globalObject().property(QStringLiteral("seen"));
        QList<int> calls(scripted, 0);
        // One callback called twice and another left out would still give 1500 entries, but leaves
        // a 2 and a 0 in `calls`. The range check keeps the index valid; a value outside it leaves
        // its own slot at 0, so the comparison fails too.
        for (int i = 0; i < scripted; ++i) {
            const int n = seen.property(quint32(i)).toInt();
            if (n >= 0 && n < scripted)
                ++calls[n];
        }
        QCOMPARE(calls, QList<int>(scripted, 1));
    }
};

KV_TEST_GUILESS_MAIN(TestFlowDispatch)
#include "tst_flowdispatch.moc"
