// The service menu's options on their way into the running environment: the
// core's local route takes only the menu's own keys with values of their type
// and range, applies a good set whole and a bad one not at all, answers the
// caller's callback, and is no flow that another terminal could run.

#include "appcore/appcore.h"
#include "appcore/flowfactory.h"
#include "logcapture.h"
#include "services/env/servicemenusettings.h"
#include "testappcore.h"
#include "testcaseregistry.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QTest>

namespace {

// Sets of options and whether the route takes them.
struct Case
{
    const char *tag;
    const char *values;
    bool accepted;
};

const Case Cases[] = {
    {"nothing touched", "{}", true},
    {"every option", R"({"useHttps": false, "ignoreSslError": true, "lvlPushLog": 0})", true},
    {"highest level", R"({"lvlPushLog": 4})", true},
    {"level as a whole double", R"({"lvlPushLog": 2.0})", true},
    {"level below", R"({"lvlPushLog": -1})", false},
    {"level above", R"({"lvlPushLog": 5})", false},
    {"level fraction", R"({"lvlPushLog": 2.5})", false},
    {"level as text", R"({"lvlPushLog": "2"})", false},
    {"level null", R"({"lvlPushLog": null})", false},
    {"https as text", R"({"useHttps": "false"})", false},
    {"ssl as number", R"({"ignoreSslError": 1})", false},
    {"key the menu has not", R"({"useMockMode": true})", false},
    {"another setting", R"({"url": "http://elsewhere"})", false},
    {"good and bad together", R"({"useHttps": false, "lvlPushLog": 9})", false},
};

} // namespace

class TestServiceMenuSettings : public QObject
{
    Q_OBJECT

private:
    // Calls the route with a script callback; the values the callback got.
    static QVariantList apply(AppCore &core, const QJsonObject &values)
    {
        QJSEngine engine;
        engine.evaluate(QStringLiteral("var answer = null"));
        QJSValue callback = engine.evaluate(QStringLiteral("(function () { answer = Array.from(arguments) })"));
        core.applySecretMenuSettings(values, callback);
        const QJSValue answer = engine.globalObject().property(QStringLiteral("answer"));
        return answer.isNull() ? QVariantList{QStringLiteral("<not called>")} : answer.toVariant().toList();
    }

private Q_SLOTS:
    void checksKeysTypesAndRanges_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<bool>("accepted");
        for (const Case &entry : Cases)
            QTest::newRow(entry.tag) << QByteArray(entry.values) << entry.accepted;
    }

    void checksKeysTypesAndRanges()
    {
        QFETCH(QByteArray, values);
        QFETCH(bool, accepted);
        const QString refusal = ServiceMenuSettings::refusal(QJsonDocument::fromJson(values).object());
        QCOMPARE(refusal.isEmpty(), accepted);
    }

    void appliesAGoodSetWholeAndAnswersWithNothing()
    {
        TestAppCore app;
        AppEnv &env = app.env();
        LogConfig log(QJsonObject{{"url", "https://logs.example"}, {"period_push_ms", 1000}, {"push_lvl", 2}});
        env.logConfig.set(log);
        LogCapture capture;
        QCOMPARE(apply(app.core(), QJsonObject{{"useHttps", false}, {"ignoreSslError", true}, {"lvlPushLog", 0}}),
                 QVariantList{});
        QCOMPARE(env.useHttps.get(), false);
        QCOMPARE(env.ignoreSslError.get(), true);
        QCOMPARE(env.logConfig.get().push_lvl, 0);
        QCOMPARE(env.logConfig.get().url, QStringLiteral("https://logs.example"));
        QCOMPARE(env.logConfig.get().period_push_ms, 1000);
        // The weakened transport is on record as a warning.
        QCOMPARE(capture.matching(QStringLiteral("[SECRET_MENU] op=https status=off")).size(), 1);
        QCOMPARE(capture.matching(QStringLiteral("[SECRET_MENU] op=ssl-verify status=off")).first().level,
                 int(LogWarning));

        // An empty set changes nothing and still answers.
        QCOMPARE(apply(app.core(), QJsonObject()), QVariantList{});
        QCOMPARE(env.useHttps.get(), false);
        QCOMPARE(env.logConfig.get().push_lvl, 0);
    }

    void refusesABadSetWholeAndSaysWhy()
    {
        TestAppCore app;
        AppEnv &env = app.env();
        const bool https = env.useHttps.get();
        const int level = env.logConfig.get().push_lvl;
        const QVariantList answer = apply(app.core(), QJsonObject{{"useHttps", !https}, {"lvlPushLog", 7}});
        QCOMPARE(answer.size(), 2);
        QCOMPARE(answer.at(0).toString(), QStringLiteral("Настройки не применены"));
        QVERIFY(answer.at(1).toString().contains(QStringLiteral("lvlPushLog")));
        QCOMPARE(env.useHttps.get(), https);
        QCOMPARE(env.logConfig.get().push_lvl, level);

        const bool ssl = env.ignoreSslError.get();
        QCOMPARE(apply(app.core(), QJsonObject{{"ignoreSslError", !ssl}, {"pin", "1234"}}).size(), 2);
        QCOMPARE(env.ignoreSslError.get(), ssl);
    }

    // Peers run flows by name; the menu's options must not be one of them.
    void isNoFlow() { QVERIFY(!FlowFactory::registry().contains(QStringLiteral("secret_menu"))); }
};

KV_TEST_GUILESS_MAIN(TestServiceMenuSettings)
#include "tst_servicemenusettings.moc"
