#include "appcore/appcore.h"
#include "appcore/flowfactory.h"
#include "emulatedterminal.h"
#include "entities/shift.h"
#include "services/db/migrations/migrationlist.h"
#include "services/kvapi/asynchttprequest.h"
#include "services/syncdb/backsyncdbservice.h"
#include "shared/threadconnectionregistry.h"
#include "tenantstaff.h"
#include "testcaseregistry.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

class Terminal : public EmulatedTerminal
{
public:
    QStringList tables()
    {
        QStringList names;
        QSqlQuery query(db());
        query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                  "ORDER BY name"));
        while (query.next())
            names << query.value(0).toString();
        return names;
    }
    // Signed in to the tenant, the staff stored, a user holding `access`
    // signed in by PIN, a shift held.
    void signedIn(const QString &access)
    {
        QCOMPARE(run(QStringLiteral("auth_domain"), {{"domain", "demo"}}), QVariantList{false});
        TenantStaff::store(db(), {QJsonObject{{"id", 7}, {"firstname", "Ада"}, {"pin", "7777"}, {"is_active", 1}, {"access", access}}});
        loadStaff();
        QCOMPARE(run(QStringLiteral("auth_pin_code"), {{"code", "7777"}}), QVariantList{false});
        Shift shift;
        shift.setUuid(QStringLiteral("g-1"));
        env().generalShift.set(shift);
    }
    // The first column of the first row on this thread's logs connection.
    static QVariant logsScalar(const QString &sql)
    {
        QSqlQuery query(ThreadConnectionRegistry::instance()->logDatabase());
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }
    // The reset does not wait for the back office's answer; the test does,
    // so that no request is left open when the core goes.
    void awaitSyncOff(int count)
    {
        QTRY_COMPARE(emulator().requests(QStringLiteral("/v1/sync-off")).size(), count);
        QTRY_COMPARE(AsyncHttpRequest::openCount(), 0);
    }
};

} // namespace

class TestRemoveDbFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Twice in a row, each time to the same fresh state.
    void resetLeavesAFreshInstallation()
    {
        Terminal terminal;
        const QStringList schema = terminal.tables();
        terminal.signedIn(QStringLiteral("aaaaaaaa"));
        QSignalSpy logOut(&terminal.env(), &AppEnv::logOut);
        
        for (int round = 1; round <= 2; ++round) {
            QCOMPARE(terminal.run(QStringLiteral("remove_db")), QVariantList{false});
            QCOMPARE(logOut.size(), round);
            QCOMPARE(terminal.tables(), schema);
            QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM user_general")).toInt(), 0);
            QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM config")).toInt(), 0);
            QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM migrations")).toInt(),
                     int(createMigrations().size()));
            QVERIFY(terminal.env().domain.get().isEmpty());
            QVERIFY(!terminal.env().domain.isLocked());
            QVERIFY2(terminal.env().generalShift.get().uuidValue().isEmpty(),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(terminal.env().generalShift.get().uuidValue())));
            QVERIFY(terminal.env().isOnline.get());
            QVERIFY(!terminal.core().pointService()->isLogged());
        }
        terminal.awaitSyncOff(2);

        // The fresh terminal signs in again under a domain.
        QCOMPARE(terminal.run(QStringLiteral("auth_domain"), {{"domain", "demo"}}), QVariantList{false});
    }

    void resetNeedsTheRightOfTheSignedInUser_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("allowed");
        // Wiping cannot be undone: the string must name the right with 'a'.
        QTest::newRow("granted") << "aaaaaaa" << true;
        QTest::newRow("granted, others refused") << "ddddddad" << true;
        QTest::newRow("past the end") << "aaa" << false;
        QTest::newRow("brackets only") << "[]" << false;
        QTest::newRow("refused") << "aaaaaad" << false;
        QTest::newRow("with a confirming PIN") << "aaaaaai" << false;
        QTest::newRow("unknown mark") << "aaaaaax" << false;
    }
    void resetNeedsTheRightOfTheSignedInUser()
    {
        QFETCH(QString, access);
        QFETCH(bool, allowed);
        Terminal terminal;
        terminal.signedIn(access);
        const QVariantList result = terminal.run(QStringLiteral("remove_db"));
        if (allowed) {
            QCOMPARE(result, QVariantList{false});
            QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM user_general")).toInt(), 0);
            terminal.awaitSyncOff(1);
            return;
        }
        QCOMPARE(result, (QVariantList{QStringLiteral("Нет доступа"),
                                       QStringLiteral("Недостаточно прав для сброса базы данных")}));
        QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM user_general")).toInt(), 3);
        QCOMPARE(terminal.env().domain.get(), QStringLiteral("demo"));
    }

    void resetWorksWithTheBackOfficeOutOfReach()
    {
        Terminal terminal;
        terminal.signedIn(QStringLiteral("aaaaaaa"));
        // The exchange that the sign-in started has its answer first: a stop
        // does not wait for a request, which would otherwise fail here too.
        QTRY_VERIFY(!terminal.core().backSync()->waitingFirstSync());
        QSignalSpy failed(terminal.core().kvApi(), &KVAPI::errorRequest);
        terminal.cutOff();
        QCOMPARE(terminal.run(QStringLiteral("remove_db")), QVariantList{false});
        QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM migrations")).toInt(),
                 int(createMigrations().size()));
        QTRY_COMPARE(failed.size(), 1);
    }
    // The stored log records go with the reset, and their tables are there
    // again at once for the records that follow.
    void resetEmptiesTheLogsDatabase()
    {
        Terminal terminal;
        QSqlQuery insert(ThreadConnectionRegistry::instance()->logDatabase());
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO logs (level, message, created_at) VALUES (2, 'before', 1)")));
        QCOMPARE(Terminal::logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message = 'before'")).toInt(), 1);
        insert.finish();

        QCOMPARE(terminal.run(QStringLiteral("remove_db")), QVariantList{false});
        // The log service goes on storing the records of the reset itself.
        QCOMPARE(Terminal::logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message = 'before'")).toInt(), 0);
        QCOMPARE(Terminal::logsScalar(QStringLiteral("SELECT name FROM migrations")).toString(),
                 QStringLiteral("init_log_migration"));
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO logs (level, message, created_at) VALUES (2, 'after', 2)")));
    }

    // A step that fails ends the reset with a failure answer, not a crash.
    void failingStepAnswersAsAFailure()
    {
        Terminal terminal;
        QSqlDatabase unusable = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unusable-logs"));
        unusable.setDatabaseName(QStringLiteral("/nonexistent-folder/logs.db"));
        ThreadConnectionRegistry::instance()->setLogDatabase(unusable);
        const QVariantList result = terminal.run(QStringLiteral("remove_db"));
        QCOMPARE(result.size(), 2);
        QVERIFY(!result.first().toString().isEmpty());
        unusable = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("unusable-logs"));
    }
};

KV_TEST_GUILESS_MAIN(TestRemoveDbFlow)
#include "tst_removedbflow.moc"
