/*
 * Checks ENVService, which loads the config table into the observable variables of AppEnv and lays
 * the command line over them. Most tests store rows, call run() and read the variables; a second
 * run() shows what is applied once and what is loaded again. Another group calls
 * updateEnvEntities(), which reads on the thread pool and delivers on the main thread, so those
 * tests must let the event loop turn before they look. The rest covers failed loads, the settings
 * of the service menu and the reset of the last update.
 */
#include "appcore/appenv.h"
#include "selectionreader.h"
#include "buildsettings.h"
#include "configtable.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/env/envservice.h"
#include "shared/criticalmessage.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>
#include <QThreadPool>

class TestENVService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
    // Built on a raw pointer to m_env, so it has to go first. Being declared last, it is also
    // destroyed first if cleanup() did not run.
    std::unique_ptr<ENVService> m_service;
    // Each shown message adds two entries, the title and then the text.
    QStringList m_messages;

    // QVERIFY2 returns only from this helper: a failed statement marks the test as failed, but the
    // calling test runs on.
    void exec(const QString &sql)
    {
        QSqlQuery query(m_db->service().database());
        QVERIFY2(query.exec(sql), qPrintable(sql));
    }
    void useArguments(const QStringList &arguments)
    {
        // The program name comes first, as in the argument list of a real process, so that options
        // start at index 1.
        m_service->setArguments(QStringList{QStringLiteral("kv4App")} + arguments);
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        m_env = std::make_unique<AppEnv>();
        m_service = std::make_unique<ENVService>(m_env.get());
        // The default command line of every test. A test that needs another one calls
        // useArguments() again before its first run().
        useArguments({QStringLiteral("--uuid"), QStringLiteral("T-1")});
        m_messages.clear();
        // The handler is global and captures this test object, which is why cleanup() replaces it
        // with an empty one.
        setCriticalMessageHandler([this](const QString &title, const QString &text) { m_messages << title << text; });
    }
    void cleanup()
    {
        setCriticalMessageHandler({});
        // Reverse order of creation: the service points to the environment, and both work on the
        // open database.
        m_service.reset();
        m_env.reset();
        m_db.reset();
    }

    void rowsReachTheirVariables()
    {
        ConfigTable::put(*m_db, "domain", "cafe");
        ConfigTable::put(*m_db, "last_update", "1700000000");
        ConfigTable::put(*m_db, "markirovka-cdns", "cdn-a");
        ConfigTable::put(*m_db, "point", R"({"id":5,"name":"Point","is_horeca":true})");
        ConfigTable::put(*m_db, "terminal", R"({"user_id":9,"is_packaged":true,"is_given":true})");
        ConfigTable::put(*m_db, "sync-config", R"({"http_sync_ms":10000})");
        ConfigTable::put(*m_db, "log-config", R"({"push_lvl":1})");
        ConfigTable::put(*m_db, "max-age-verification-config", "{\"url\":\"https://max.example\"}");
        ConfigTable::put(*m_db, "remote-control-config", R"({"udp_port":5100})");
        ConfigTable::put(*m_db, "waiter-config", R"({"host_ip":"localhost","port":3100})");
        // This document and the next are arrays, whereas the records above them are read from
        // objects.
        ConfigTable::put(*m_db, "delivery-config", R"([{"source":"s1","title":"T"}])");
        ConfigTable::put(*m_db, "point-terminal-config", R"([{"terminal_user_id":3,"name":"Bar"}])");
        ConfigTable::put(*m_db, "local-sync-config", R"({"type":"mqtt"})");
        // A key without a variable must not stop the load of the others.
        ConfigTable::put(*m_db, "unknown-key", R"({"a":1})");
        // Attached before the first run, so it sees the one change from the default record to the
        // stored one.
        QSignalSpy pointChanged(&m_env->pointConfig, &PrivateEnvVariable::changed);
        m_service->run();

        QCOMPARE(m_env->domain.get(), QStringLiteral("cafe"));
        QCOMPARE(m_env->lastUpdate.get(), 1700000000LL);
        QCOMPARE(m_env->markingCdns.get(), QStringLiteral("cdn-a"));
        QCOMPARE(m_env->pointConfig.get().name, QStringLiteral("Point"));
        QCOMPARE(m_env->pointConfig.get().check_markcode_mode, QStringLiteral("basic"));
        QVERIFY(m_env->terminalConfig.get().is_packaged);
        QCOMPARE(m_env->syncConfig.get().http_sync_ms, 10000);
        QCOMPARE(m_env->logConfig.get().push_lvl, 1);
        QCOMPARE(m_env->maxConfig.get().url, QStringLiteral("https://max.example"));
        QCOMPARE(m_env->remoteControlConfig.get().udp_port, 5100);
        QCOMPARE(m_env->waiterConfig.get().port, 3100);
        QCOMPARE(m_env->deliveryConfig.get().sources.size(), 1);
        QCOMPARE(m_env->pointTerminalConfig.get().terminals.first().name, QStringLiteral("Bar"));
        // Read like every other record: the transport the configuration names.
        QCOMPARE(m_env->localSyncConfig.get().type, QStringLiteral("mqtt"));
        QCOMPARE(m_env->uuid.get(), QStringLiteral("T-1"));

        // The same table again changes nothing.
        m_service->run();
        // Still 1 after two runs: loading an equal record gives no second signal, so listeners are
        // not woken by a reload that brings nothing new.
        QCOMPARE(pointChanged.count(), 1);
    }

    // A document that is missing its shape gives the record's when-missing values.
    void malformedDocuments_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("point not json") << "point" << "{not json";
        QTest::newRow("point as array") << "point" << "[1,2]";
        QTest::newRow("delivery as object") << "delivery-config" << R"({"source":"s"})";
        QTest::newRow("last update not a number") << "last_update" << "soon";
    }
    void malformedDocuments()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Values that differ from the defaults are set first. This tells apart a malformed row,
        // which overwrites them, from a missing row, which leaves them alone.
        m_env->lastUpdate.set(42);
        DeliveryConfig delivery;
        delivery.sources.insert(QStringLiteral("x"), {});
        m_env->deliveryConfig.set(delivery);
        ConfigTable::put(*m_db, key, value);
        m_service->run();
        // With a broken "point" row the record is the one read from an empty object, for example
        // with "basic" as its markcode mode. In the other rows no point is stored and the variable
        // keeps the record made without a document, where that mode is empty.
        QCOMPARE(m_env->pointConfig.get().toJson(),
                 key == QLatin1String("point") ? PointConfig(QJsonObject{}).toJson() : PointConfig().toJson());
        // An object where an array is expected empties the sources; in the other rows the "x" set
        // above stays.
        QCOMPARE(m_env->deliveryConfig.get().sources.isEmpty(), key == QLatin1String("delivery-config"));
        // "soon" does not convert and gives 0, while without a stored row 42 remains.
        QCOMPARE(m_env->lastUpdate.get(), key == QLatin1String("last_update") ? 0 : 42);
    }

    // The command line applies once; later runs leave what only it sets.
    void commandLineAppliesOnce()
    {
        // "-h" takes the argument after it as the host. No "--uuid" is given, so the terminal is
        // identified by the machine id.
        useArguments({QStringLiteral("--use-http"), QStringLiteral("--ignore-ssl-error"), QStringLiteral("-h"),
                      QStringLiteral("api.local")});
        m_service->run();
        QCOMPARE(m_env->useHttps.get(), false);
        QCOMPARE(m_env->ignoreSslError.get(), true);
        QCOMPARE(m_env->host.get(), QStringLiteral("api.local"));
        QCOMPARE(m_env->uuid.get(), QString::fromUtf8(QSysInfo::machineUniqueId()));

        // Changed by hand after the first run: if "--use-http" were applied again, the second run
        // would put it back to false.
        m_env->useHttps.set(true);
        m_service->run();
        QCOMPARE(m_env->useHttps.get(), true);
    }

    void emptyUuidFallsBackToMachineId()
    {
        // An option with an empty value counts the same as no option, so the terminal does not end
        // up without an id.
        useArguments({QStringLiteral("--uuid"), QString()});
        m_service->run();
        QCOMPARE(m_env->uuid.get(), QString::fromUtf8(QSysInfo::machineUniqueId()));
    }

    // "--mqtt" switches the broker on over the stored record; a reload brings the stored one back.
    void mqttOptionThenReload()
    {
        ConfigTable::put(*m_db, "mqtt-config", R"({"enabled":false,"host":"stored","offline_check_timeout":5000})");
        // The four values after the option are host, port, login and password, in that order.
        useArguments({QStringLiteral("--mqtt"), QStringLiteral("broker"), QStringLiteral("1884"),
                      QStringLiteral("user"), QStringLiteral("secret-pass")});
        m_service->run();
        MqttConfig mqtt = m_env->mqttConfig.get();
        QCOMPARE(mqtt.enabled, true);
        QCOMPARE(mqtt.host, QStringLiteral("broker"));
        QCOMPARE(mqtt.port, 1884);
        QCOMPARE(mqtt.login, QStringLiteral("user"));
        QCOMPARE(mqtt.password, QStringLiteral("secret-pass"));
        // The option has no value for this member, so the stored 5000 must survive: the command
        // line changes the loaded record and does not replace it whole.
        QCOMPARE(mqtt.offline_check_timeout, 5000);

        m_service->run();
        mqtt = m_env->mqttConfig.get();
        QCOMPARE(mqtt.enabled, false);
        QCOMPARE(mqtt.host, QStringLiteral("stored"));
        // The stored document has no password, so after the reload the one from the build settings
        // appears, not the one from the command line.
        QCOMPARE(mqtt.password, QStringLiteral(KV_DEFAULT_MQTT_PASSWORD));
    }

    void lockedDomainKeepsItsValue()
    {
        // Locking comes after the value is set: from then on a load may bring another domain
        // without changing the variable.
        m_env->domain.set(QStringLiteral("locked"));
        m_env->domain.lock();
        ConfigTable::put(*m_db, "domain", "other");
        m_service->run();
        QCOMPARE(m_env->domain.get(), QStringLiteral("locked"));
    }

    void commonConfigSetsTheCurrency()
    {
        // Two rows name a currency, and the symbol inside "common" wins over the "currency" row.
        ConfigTable::put(*m_db, "currency", "$");
        ConfigTable::put(*m_db, "common", R"({"currency_symbol":"₽"})");
        m_service->run();
        QCOMPARE(m_env->currency.get(), QStringLiteral("₽"));
        ConfigTable::put(*m_db, "common", R"({"currency_symbol":""})");
        m_service->run();
        // An empty symbol wins too. The "$" row is still in the table but is not used as a
        // fallback.
        QCOMPARE(m_env->currency.get(), QString());
    }

    // A failed load is logged and shown once; the command line waits for the next run.
    // No record carries a secret of the stored documents or of the command line.
    void failureIsShownAndCommandLineWaits()
    {
        // Created before the first run, so the search for passwords at the end covers the failed
        // load and the successful one.
        LogCapture log;
        ConfigTable::put(*m_db, "mqtt-config", R"({"password":"stored-secret"})");
        useArguments({QStringLiteral("--uuid"), QStringLiteral("U-9"), QStringLiteral("--mqtt"),
                      QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("l"), QStringLiteral("line-secret")});
        // Renaming makes the load fail without losing the stored row, so the second run can find
        // it again.
        exec(QStringLiteral("ALTER TABLE config RENAME TO config_away"));
        m_service->run();
        // Two entries are one message, its title and its text.
        QCOMPARE(m_messages.size(), 2);
        QCOMPARE(m_messages.at(0), QStringLiteral("Ошибка"));
        QCOMPARE(m_messages.at(1),
                 QStringLiteral("Неудалось обратиться к базе данных. Возможно нужно запустить программу от имени Администратора"));
        const auto failures = log.matching(QStringLiteral("[ENV] op=run status=error msg=\""));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().level, int(LogCritical));
        QCOMPARE(failures.first().function, QStringLiteral("ENVService::run"));
        QVERIFY(failures.first().message.contains(QStringLiteral(" desc=\"")));
        // The failed run must not use up the command line: the uuid stays empty here and becomes
        // "U-9" only after the load that works.
        QCOMPARE(m_env->uuid.get(), QString());

        exec(QStringLiteral("ALTER TABLE config_away RENAME TO config"));
        m_service->run();
        QCOMPARE(m_env->uuid.get(), QStringLiteral("U-9"));
        // The stored password is loaded first and the command line then covers it.
        QCOMPARE(m_env->mqttConfig.get().password, QStringLiteral("line-secret"));
        for (const LogCapture::Record &record : log.records()) {
            QVERIFY(!record.message.contains(QStringLiteral("stored-secret")));
            QVERIFY(!record.message.contains(QStringLiteral("line-secret")));
        }
    }

    void resetLastUpdateWritesNothing()
    {
        m_env->lastUpdate.set(77);
        m_service->resetLastUpdate();
        QCOMPARE(m_env->lastUpdate.get(), 0LL);
        // The table is empty after migration and has to stay so: the reset changes the variable in
        // memory only, not a stored row.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM config")).toInt(), 0);
    }

    void newestGeneralShiftIsRead()
    {
        // p1 is the newest row but a personal shift, so it does not count. Of the general ones g2
        // was created later (20 against 10), and it is chosen although it is already closed.
        exec(QStringLiteral("INSERT INTO shift (uuid, type, number, created_at, updated_at, closed_at) VALUES "
                            "('g1','general',1,10,10,0), ('g2','general',2,20,21,25), ('p1','personal',3,30,30,0)"));
        // The "menu" refresh goes first and must not disturb the shift refresh after it.
        m_service->updateEnvEntities(QStringLiteral("menu"));
        m_service->updateEnvEntities(QStringLiteral("shift"));
        // The result arrives later through the event loop, so the check is repeated until it holds
        // or times out.
        QTRY_COMPARE(m_env->generalShift.get().uuidValue(), QStringLiteral("g2"));
        QCOMPARE(m_env->generalShift.get().closed_at, 25);

        exec(QStringLiteral("DELETE FROM shift"));
        // Nothing visible will change, so there is no value to poll for; waiting on the future
        // shows that the read has ended. An empty table leaves the last known shift in place.
        QVERIFY(waitFor(m_service->updateEnvEntities(QStringLiteral("shift"))));
        QCOMPARE(m_env->generalShift.get().uuidValue(), QStringLiteral("g2"));
    }

    void selectedOrderIsReadAgain()
    {
        // The id holds a quote, doubled here for SQL, so the lookup has to handle such an id. The
        // table name is quoted because ORDER is an SQL keyword.
        exec(QStringLiteral("INSERT INTO \"order\" (uuid, status, updated_at) VALUES ('o''1','ready',5)"));
        Order selected;
        selected.setUuid(QStringLiteral("o'1"));
        // Starts with another status than the stored one, so seeing "ready" proves that the row
        // was read.
        selected.status = QStringLiteral("created");
        m_env->selectedOrder.set(selected);
        m_service->updateEnvEntities(QStringLiteral("order"));
        QTRY_COMPARE(selectedIn(*m_env).status, QStringLiteral("ready"));

        // Gone (deleted elsewhere): no longer selected.
        exec(QStringLiteral("DELETE FROM \"order\""));
        m_service->updateEnvEntities(QStringLiteral("order"));
        // Unlike the general shift, which outlives its deleted row, an order whose row is gone is
        // deselected.
        QTRY_VERIFY(selectedIn(*m_env).uuidValue().isEmpty());
    }

    // A refresh that read before a change made here and ends after it is
    // dropped and read again, as a list model drops an older load: the shift
    // closed here stays closed, the selection emptied here stays empty.
    void olderRefreshNeverUndoesANewerChange()
    {
        exec(QStringLiteral("INSERT INTO shift (uuid, type, number, created_at, updated_at, closed_at) VALUES "
                            "('g1','general',1,10,10,0)"));
        exec(QStringLiteral("INSERT INTO \"order\" (uuid, status, updated_at) VALUES ('o1','ready',5)"));
        m_service->updateEnvEntities(QStringLiteral("shift"));
        QTRY_COMPARE(m_env->generalShift.get().uuidValue(), QStringLiteral("g1"));
        Order selected;
        selected.setUuid(QStringLiteral("o1"));
        m_env->selectedOrder.set(selected);

        // Both refreshes have read (the open shift, the selected order) before
        // the main thread goes on.
        const QFuture<void> shiftRead = m_service->updateEnvEntities(QStringLiteral("shift"));
        const QFuture<void> orderRead = m_service->updateEnvEntities(QStringLiteral("order"));
        // Blocks without turning the event loop: the workers finish reading, but their results
        // cannot reach the variables yet. This fixes the order that the test needs, an old read
        // first and the local change second.
        QThreadPool::globalInstance()->waitForDone();
        // Then the shift is closed here (stored, then shown) and the selection reset.
        exec(QStringLiteral("UPDATE shift SET closed_at = 40, updated_at = 40 WHERE uuid = 'g1'"));
        // The copy gets the same two times as the row, so the variable and the table agree when
        // the refresh is repeated.
        Shift closed = m_env->generalShift.get();
        closed.setClosedAt(40);
        closed.setUpdatedAt(40);
        m_env->generalShift.set(closed);
        m_env->selectedOrder.set(Order());

        // Both older reads reach the main thread and are dropped.
        QVERIFY(waitFor(shiftRead));
        QVERIFY(waitFor(orderRead));
        // The dropped read still had the shift open, with closed_at 0, and the order selected.
        // Both futures are awaited first, since a check before their delivery would pass without
        // testing anything.
        QCOMPARE(m_env->generalShift.get().closed_at, 40);
        QVERIFY(selectedIn(*m_env).uuidValue().isEmpty());

        // A refresh with nothing changed meanwhile still brings a newer row.
        exec(QStringLiteral("UPDATE shift SET closed_comment = 'late', updated_at = 50 WHERE uuid = 'g1'"));
        m_service->updateEnvEntities(QStringLiteral("shift"));
        // Shows that dropping an older read does not block later ones.
        QTRY_COMPARE(m_env->generalShift.get().closed_comment, QStringLiteral("late"));
    }

    void failingRefreshLogsOnce()
    {
        LogCapture log;
        Order selected;
        selected.setUuid(QStringLiteral("o1"));
        m_env->selectedOrder.set(selected);
        // Makes the read itself fail, which is not the same as finding no row.
        exec(QStringLiteral("DROP TABLE IF EXISTS \"order\""));
        m_service->updateEnvEntities(QStringLiteral("order"));
        QTRY_COMPARE(log.matching(QStringLiteral("[ENV] op=updateEnvEntities status=error msg=")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("[ENV] op=updateEnvEntities")).first().level, int(LogCritical));
        // A failed read keeps the selection, while a missing row clears it; otherwise a database
        // error would deselect the order on the screen.
        QCOMPARE(selectedIn(*m_env).uuidValue(), QStringLiteral("o1"));
    }

    void serviceMenuSettings_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<bool>("useHttps");
        QTest::addColumn<bool>("ignoreSsl");
        QTest::addColumn<int>("pushLevel");
        QTest::addColumn<bool>("mock");
        // Members that are absent give useHttps true and log level 2, while the two other switches
        // are off.
        QTest::newRow("empty") << "{}" << true << false << 2 << false;
        // A member that is present with the wrong type does not fall back to the value for an
        // absent one: "yes" gives false, not true.
        QTest::newRow("string is no boolean") << R"({"useHttps":"yes"})" << false << false << 2 << false;
        QTest::newRow("all") << R"({"useHttps":false,"ignoreSslError":true,"lvlPushLog":0,"useMockMode":true})"
                             << false << true << 0 << true;
        // The same rule for the level: the text "3" gives 0, neither 3 nor the 2 of an absent
        // member.
        QTest::newRow("level not a number") << R"({"lvlPushLog":"3"})" << true << false << 0 << false;
    }
    void serviceMenuSettings()
    {
        QFETCH(QString, args);
        QFETCH(bool, useHttps);
        QFETCH(bool, ignoreSsl);
        QFETCH(int, pushLevel);
        QFETCH(bool, mock);
        // The document has no push_lvl, so the record starts at 2. The period 1000 differs from
        // both built-in values, 0 and 30000, so losing it would show.
        LogConfig stored(QJsonObject{{"url", "https://logs.example"}, {"period_push_ms", 1000}});
        m_env->logConfig.set(stored);
        m_service->applySecretMenuSettings(QJsonDocument::fromJson(args.toUtf8()).object());
        QCOMPARE(m_env->useHttps.get(), useHttps);
        QCOMPARE(m_env->ignoreSslError.get(), ignoreSsl);
        QCOMPARE(m_env->logConfig.get().push_lvl, pushLevel);
        // Only the level may change: the address and the period of the stored record have to come
        // through untouched.
        QCOMPARE(m_env->logConfig.get().url, QStringLiteral("https://logs.example"));
        QCOMPARE(m_env->logConfig.get().period_push_ms, 1000);
        QCOMPARE(m_env->useMockMode.get(), mock);
    }
};

KV_TEST_GUILESS_MAIN(TestENVService)
#include "tst_envservice.moc"
