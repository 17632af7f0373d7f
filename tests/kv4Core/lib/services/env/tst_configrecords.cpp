/*
 * Checks the configuration records that are built from JSON and written back with toJson(). Each
 * record has two starting points, a default constructor and a constructor taking a parsed
 * document, and the tests pin where their values agree and where they part. The rest covers
 * members of the wrong JSON type, values held as text inside a string, list documents that become
 * lists or maps, and the exact number of members rendered. No database or event loop is used here:
 * data goes from a JSON literal through a record to its fields or its rendered object.
 */
#include "buildsettings.h"
#include "services/env/commonconfig.h"
#include "services/env/deliveryconfig.h"
#include "services/env/lmchztokenconfig.h"
#include "services/env/localsyncconfig.h"
#include "services/env/logconfig.h"
#include "services/env/maxconfig.h"
#include "services/env/mqttconfig.h"
#include "services/env/pointconfig.h"
#include "services/env/pointterminalconfig.h"
#include "services/env/remotecontrolconfig.h"
#include "services/env/syncconfig.h"
#include "services/env/termianlconfig.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// A literal that fails to parse, or that holds an array, gives an empty object and no error. A
// typo in a test document therefore shows up as default values, not as a parse failure.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The counterpart for list documents: broken text or an object gives an empty array.
QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

// Qt Test runs each private slot as a test of its own, except that a slot ending in _data fills
// the table of rows for the slot of the same name without that ending.
class TestConfigRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A document without a member and the record before any document differ in places.
    void missingMemberVersusDefaultRecord()
    {
        // Reading an empty object fills in "basic" and "shift_without_deleted", while a record
        // that saw no document leaves both strings empty. Code that swaps one constructor for the
        // other changes these values.
        const PointConfig point(QJsonObject{});
        QCOMPARE(point.check_markcode_mode, QStringLiteral("basic"));
        QCOMPARE(point.type_numbering_orders, QStringLiteral("shift_without_deleted"));
        QCOMPARE(PointConfig().check_markcode_mode, QString());
        QCOMPARE(PointConfig().type_numbering_orders, QString());
        QCOMPARE(point.return_advance_on_payment, true);
        QCOMPARE(point.payment_schema, QStringLiteral("standard"));

        const LogConfig log(QJsonObject{});
        QCOMPARE(log.enabled, true);
        QCOMPARE(log.push_lvl, 2);
        // The two starting points differ in a number here: 0 when the document lacks the member,
        // 30000 when there was no document.
        QCOMPARE(log.period_push_ms, 0);
        QCOMPARE(LogConfig().period_push_ms, 30000);

        // An empty document takes host, login and password from the build settings, but a record
        // without a document has an empty host and password. The broker stays disabled until a
        // document or an option enables it.
        const MqttConfig mqtt(QJsonObject{});
        QCOMPARE(mqtt.enabled, false);
        QCOMPARE(mqtt.host, QStringLiteral(KV_DEFAULT_MQTT_HOST));
        QCOMPARE(mqtt.port, 1883);
        QCOMPARE(mqtt.login, QStringLiteral(KV_DEFAULT_MQTT_LOGIN));
        QCOMPARE(mqtt.password, QStringLiteral(KV_DEFAULT_MQTT_PASSWORD));
        QCOMPARE(MqttConfig().password, QString());
        QCOMPARE(MqttConfig().host, QString());
        QCOMPARE(mqtt.tls, false);
        QCOMPARE(mqtt.ca_file, QString());
        // The document is read, rendered and read again, so a member left out on either the
        // reading or the writing side fails the checks below.
        const MqttConfig overTls(object(R"({"tls":true,"ca_file":"/etc/kv/broker.pem"})"));
        QCOMPARE(MqttConfig(overTls.toJson()).tls, true);
        QCOMPARE(MqttConfig(overTls.toJson()).ca_file, QStringLiteral("/etc/kv/broker.pem"));

        const TermianlConfig terminal(QJsonObject{});
        QCOMPARE(terminal.is_master, true);
        QCOMPARE(terminal.theme, QStringLiteral("dark"));
        QCOMPARE(terminal.max_api_error, 10);
        QCOMPARE(terminal.check_online_timeout, 60000);

        const CommonConfig common(QJsonObject{});
        // Unlike the broker host above, the support phone has the same build value in both
        // starting points.
        QCOMPARE(common.support_phone, QStringLiteral(KV_DEFAULT_SUPPORT_PHONE));
        QCOMPARE(CommonConfig().support_phone, QStringLiteral(KV_DEFAULT_SUPPORT_PHONE));
        QCOMPARE(common.client_id, -1);
        QCOMPARE(common.date_closing_financial_transactions, 0);
    }

    // The built-in secrets come from the build settings, in the record and in its JSON.
    void builtInSecretsFromBuildSettings()
    {
        const RemoteControlConfig byDefault;
        QCOMPARE(byDefault.token, QStringLiteral(KV_DEFAULT_REMOTE_CONTROL_TOKEN));
        QCOMPARE(byDefault.host, QStringLiteral(KV_DEFAULT_REMOTE_CONTROL_HOST));
        // Pins the length of the build setting itself: a token of another length fails here even
        // when the record passes it on unchanged.
        QCOMPARE(QStringLiteral(KV_DEFAULT_REMOTE_CONTROL_TOKEN).size(), 28);
        // No token in the document means the built-in one stays, and a port given as 5000.5 must
        // come out as the whole number 5000.
        const RemoteControlConfig missing(object(R"({"udp_port":5000.5})"));
        QCOMPARE(missing.token, byDefault.token);
        QCOMPARE(missing.udp_port, 5000);
        const RemoteControlConfig given(object(R"({"token":"abc","type_connection":"websocket"})"));
        QCOMPARE(given.token, QStringLiteral("abc"));
        QCOMPARE(given.toJson().value(QLatin1String("token")).toString(), QStringLiteral("abc"));
        QCOMPARE(given.type_connection, QStringLiteral("websocket"));
    }

    // Members of another JSON type take their defaults.
    void mistypedMembers_data()
    {
        // The record column picks the class, document is the text it reads, and member names the
        // entry looked up in its toJson(). Comparing rendered JSON lets a single check serve every
        // record and value type.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("expected");
        // 2.5 is not a whole number, so it is not rounded to 2 or 3 but replaced by the default
        // 1500.
        QTest::newRow("fractional int") << "point" << R"({"markcode_online_timeout":2.5})"
                                        << "markcode_online_timeout" << QJsonValue(1500);
        // This member is read as text: the number 2 counts as mistyped and gives 0, the string "2"
        // gives 2, and "two" gives 0 because it does not convert.
        QTest::newRow("digits as number") << "common" << R"({"currency_digits":2})" << "currency_digits"
                                          << QJsonValue(0);
        QTest::newRow("digits as text") << "common" << R"({"currency_digits":"2"})" << "currency_digits"
                                        << QJsonValue(2);
        QTest::newRow("digits not a number") << "common" << R"({"currency_digits":"two"})" << "currency_digits"
                                             << QJsonValue(0);
        // JSON 0 is not a boolean, so it does not switch the record off: the default true holds.
        QTest::newRow("bool as number") << "sync" << R"({"enabled":0})" << "enabled" << QJsonValue(true);
        QTest::newRow("level as text") << "log" << R"({"push_lvl":"3"})" << "push_lvl" << QJsonValue(2);
        QTest::newRow("string as number") << "terminal" << R"({"theme":5})" << "theme" << QJsonValue("dark");
        // The list is given under "departments", which does not feed departmentsId, so that member
        // renders as an empty array.
        QTest::newRow("department list elsewhere") << "terminal" << R"({"departments":[1,2]})" << "departmentsId"
                                                   << QJsonValue(QJsonArray());
        QTest::newRow("entities as array") << "max" << R"({"legal_entities":[1]})" << "legal_entities"
                                           << QJsonValue(QJsonObject());
        // 4294967296 is 2^32, beyond a 32-bit int. A plain narrowing would turn it into 0; the
        // expected result is the default 100.
        QTest::newRow("int too large") << "sync" << R"({"rows_to_sent":4294967296})" << "rows_to_sent"
                                       << QJsonValue(100);
    }
    void mistypedMembers()
    {
        QFETCH(QString, record);
        QFETCH(QString, document);
        QFETCH(QString, member);
        QFETCH(QJsonValue, expected);
        const QJsonObject json = QJsonDocument::fromJson(document.toUtf8()).object();
        QJsonObject rendered;
        // A row with a record name not handled here leaves the object empty. The lookup below then
        // gives an undefined value, which equals none of the expected ones, so the row fails
        // instead of passing unnoticed.
        if (record == QLatin1String("point"))
            rendered = PointConfig(json).toJson();
        else if (record == QLatin1String("common"))
            rendered = CommonConfig(json).toJson();
        else if (record == QLatin1String("sync"))
            rendered = SyncConfig(json).toJson();
        else if (record == QLatin1String("log"))
            rendered = LogConfig(json).toJson();
        else if (record == QLatin1String("terminal"))
            rendered = TermianlConfig(json).toJson();
        else if (record == QLatin1String("max"))
            rendered = MaxConfig(json).toJson();
        QCOMPARE(rendered.value(member), expected);
    }

    // The country list arrives as JSON text inside a string member. A real array is ignored, and
    // so is text that holds an object.
    void commonTextHeldMembers()
    {
        const CommonConfig inString(QJsonObject{{"available_phone_countries", QStringLiteral("[\"RU\",\"KZ\"]")}});
        QCOMPARE(inString.available_phone_countries, array(R"(["RU","KZ"])"));
        const CommonConfig asArray(object(R"({"available_phone_countries":["RU","KZ"]})"));
        QVERIFY(asArray.available_phone_countries.isEmpty());
        const CommonConfig objectText(QJsonObject{{"available_phone_countries", QStringLiteral("{\"a\":1}")}});
        QVERIFY(objectText.available_phone_countries.isEmpty());

        // The expected value is local midnight of that day, worked out with the same local time
        // zone, so the check does not depend on where it runs.
        const CommonConfig dated(object(R"({"date_closing_financial_transactions":"2024-03-05"})"));
        QCOMPARE(dated.date_closing_financial_transactions,
                 QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
        // A day-first date does not parse and gives 0, the same value as a missing member.
        const CommonConfig badDate(object(R"({"date_closing_financial_transactions":"05.03.2024"})"));
        QCOMPARE(badDate.date_closing_financial_transactions, 0);
    }

    void keysOfTheCatalogue()
    {
        // These strings are the keys of rows in the config table, as the service test stores them.
        // Changing one would leave existing rows unmatched.
        QCOMPARE(CommonConfig().key(), QStringLiteral("common"));
        QCOMPARE(PointConfig().key(), QStringLiteral("point"));
        QCOMPARE(TermianlConfig().key(), QStringLiteral("terminal"));
        QCOMPARE(PointTerminalConfig().key(), QStringLiteral("point-terminal-config"));
        QCOMPARE(DeliveryConfig().key(), QStringLiteral("delivery-config"));
        QCOMPARE(SyncConfig().key(), QStringLiteral("sync-config"));
        QCOMPARE(MqttConfig().key(), QStringLiteral("mqtt-config"));
        QCOMPARE(LocalSyncConfig().key(), QStringLiteral("local-sync-config"));
        QCOMPARE(LogConfig().key(), QStringLiteral("log-config"));
        QCOMPARE(MaxConfig().key(), QStringLiteral("max-age-verification-config"));
        QCOMPARE(RemoteControlConfig().key(), QStringLiteral("remote-control-config"));
        QCOMPARE(LmChzTokenConfig().key(), QStringLiteral("lmchz-token-config"));
    }

    void listDocuments()
    {
        // The bare 3 is not an object, yet it still takes a place in the list, with the id -1.
        const PointTerminalConfig terminals(
            array(R"([{"terminal_user_id":7,"type":"pos","name":"A"},{"terminal_user_id":7,"type":"kds","name":"B"},3])"));
        QCOMPARE(terminals.terminals.size(), 3);
        QCOMPARE(terminals.terminals.at(2).terminal_user_id, -1);
        const QJsonObject rendered = terminals.toJson();
        // Three entries render as two members because the object is keyed by terminal id: both
        // entries with id 7 fall on "7", where the later "B" replaces "A", and the third goes
        // under "-1".
        QCOMPARE(rendered.size(), 2);
        QCOMPARE(rendered.value(QLatin1String("7")).toObject().value(QLatin1String("name")).toString(),
                 QStringLiteral("B"));
        QVERIFY(rendered.contains(QLatin1String("-1")));

        // Here duplicates already collapse while reading, since sources are held by their source
        // name: two entries for "x" leave one, and the second wins.
        const DeliveryConfig delivery(
            array(R"([{"source":"x","title":"first"},{"source":"x","title":"second","is_active":true}])"));
        QCOMPARE(delivery.sources.size(), 1);
        QCOMPARE(delivery.sources.value(QStringLiteral("x")).title, QStringLiteral("second"));
        QCOMPARE(delivery.toJson().value(QLatin1String("x")).toObject().value(QLatin1String("is_active")).toBool(),
                 true);

        // "c" holds a number instead of an object but keeps its entry, with an empty token, so the
        // size is 3.
        const LmChzTokenConfig tokens(object(R"({"a":{"token":"t1","expDate":"2025"},"b":{"token":"t2"},"c":1})"));
        QCOMPARE(tokens.tokens.size(), 3);
        QCOMPARE(tokens.tokens.value(QStringLiteral("c")).token, QString());
        // Compares rendered forms: what toJson() writes must be readable again without loss.
        QCOMPARE(LmChzTokenConfig(tokens.toJson()).toJson(), tokens.toJson());
    }

    // Every member takes part in the JSON form, so a change of one is a change of the record.
    void everyMemberTakesPartInJson()
    {
        TermianlConfig a;
        TermianlConfig b;
        // Two fresh records must render alike first, or the difference seen after changing one
        // field would prove nothing.
        QCOMPARE(a.toJson(), b.toJson());
        b.is_packaged = true;
        QVERIFY(a.toJson() != b.toJson());
        // These counts tie each class to its JSON form. A member added to the rendering must raise
        // its count; one added only to the class leaves the count as it is and goes unnoticed in
        // comparisons of the JSON.
        QCOMPARE(a.toJson().size(), 17);
        QCOMPARE(PointConfig().toJson().size(), 20);
        QCOMPARE(CommonConfig().toJson().size(), 14);
        QCOMPARE(MqttConfig().toJson().size(), 8);
        QCOMPARE(RemoteControlConfig().toJson().size(), 5);
        QCOMPARE(LocalSyncConfig(object(R"({"type":"mqtt"})")).type, QStringLiteral("mqtt"));
    }
};

KV_TEST_GUILESS_MAIN(TestConfigRecords)
#include "tst_configrecords.moc"
