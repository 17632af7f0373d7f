#include "appcore/flowfactory.h"
#include "entities/shift.h"
#include "flows/shift/authdomainflow.h"
#include "logic/shiftlogic.h"
#include "emulatedterminal.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/db/migrations/migrationlist.h"
#include "services/env/envrepo.h"
#include "shared/textexception.h"
#include "tenantstaff.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

const QString Registered = QString::fromLatin1(BackOfficeFixture::Terminal);
const QString Sent = QStringLiteral("Запрос на регистрацию отправлен");
const QStringList Unreachable{QStringLiteral("Не удалось подключиться к серверу."),
                              QStringLiteral("Работа в режиме онлайн невозможна.")};

QVariantList texts(const QStringList &list)
{
    QVariantList values;
    for (const QString &text : list)
        values << text;
    return values;
}

const QVariantList Success{false};

class Terminal : public EmulatedTerminal
{
public:
    using EmulatedTerminal::EmulatedTerminal;

    QVariantList signIn(const QString &domain) { return run(QStringLiteral("auth_domain"), {{"domain", domain}}); }
    QVariantList pin(const QString &code) { return run(QStringLiteral("auth_pin_code"), {{"code", code}}); }
    QString storedDomain() { return scalar(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")).toString(); }
    void addShift(const QString &uuid, const QString &type, const QString &parent, int userId, qint64 createdAt,
                  qint64 closedAt = 0)
    {
        exec(QStringLiteral("INSERT INTO shift (uuid, parent_uuid, type, number, user_id, created_at, updated_at, "
                            "closed_at) VALUES (?, ?, ?, 1, ?, ?, ?, ?)"),
             {uuid, parent, type, userId, createdAt, createdAt, closedAt ? QVariant(closedAt) : QVariant()});
    }
};

} // namespace

class TestAuthFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedDomainIsNormalised_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("domain");
        QTest::newRow("address with capitals") << " https://DEMO.api.korvantis.example/terminal " << "demo";
        QTest::newRow("plain scheme") << "HTTP://Shop.example" << "shop";
        QTest::newRow("tenant name") << "  Demo " << "demo";
        QTest::newRow("leading dot kept as typed") << " .Demo " << ".Demo";
        QTest::newRow("empty") << "   " << "";
        QTest::newRow("support form") << "Demo/PK-1.example" << "demo/pk-1";
    }
    void typedDomainIsNormalised()
    {
        QFETCH(QString, typed);
        QFETCH(QString, domain);
        QCOMPARE(AuthDomainFlow::normalisedDomain(typed), domain);
    }

    // The typical first start: the request goes out, the back office approves
    // the terminal, and the next sign-in is answered with code 1003 and logs in.
    void freshTerminalRegistersAndSignsInOnceApproved()
    {
        Terminal terminal(QStringLiteral("pk-demo-0042"));
        QSignalSpy logged(terminal.core().pointService(), &IPointService::logged);
        LogCapture log;

        QCOMPARE(terminal.signIn(QStringLiteral("Demo")), QVariantList{Sent});
        QCOMPARE(terminal.emulator().tenant().terminalState(QStringLiteral("pk-demo-0042")),
                 EmulatorTenant::TerminalState::Pending);
        QCOMPARE(terminal.signIn(QStringLiteral("demo")),
                 QVariantList{QStringLiteral("Запрос на регистрацию уже отправлен")});
        QCOMPARE(log.matching(QStringLiteral("[FLOW][AUTHDOMAIN] status=error")).size(), 1);
        QCOMPARE(logged.size(), 0);
        QVERIFY(terminal.storedDomain().isNull());
        QVERIFY(terminal.env().domain.get().isEmpty());

        terminal.emulator().tenant().setTerminalState(QStringLiteral("pk-demo-0042"),
                                                      EmulatorTenant::TerminalState::Registered);
        QCOMPARE(terminal.signIn(QStringLiteral("https://demo.api.korvantis.example")), Success);
        QCOMPARE(logged.size(), 1);
        QVERIFY(terminal.core().pointService()->isLogged());
        QVERIFY(terminal.env().isOnline.get());
        QCOMPARE(terminal.storedDomain(),
                 QStringLiteral("demo"));
        QCOMPARE(terminal.env().domain.get(), QStringLiteral("demo"));
        QVERIFY(terminal.env().domain.isLocked());
        QVERIFY(terminal.env().host.isLocked());
        QVERIFY(terminal.env().uuid.isLocked());
        terminal.env().uuid.set(QStringLiteral("someone-else"));
        QCOMPARE(terminal.env().uuid.get(), QStringLiteral("pk-demo-0042"));

        // A second sign-in takes the token path again and keeps the locks.
        terminal.emulator().clearRequests();
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), Success);
        QVERIFY(terminal.emulator().requests(QStringLiteral("/v1/registration")).isEmpty());
        QCOMPARE(terminal.emulator().requests(QStringLiteral("/v1/oauth/token")).size(), 1);
    }

    void registrationAutoApprovedSignsInOnTheSecondTry()
    {
        Terminal terminal(QStringLiteral("pk-demo-0043"));
        terminal.emulator().setAutoApprove(true);
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), QVariantList{Sent});
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), Success);
        const QList<HttpRequest> tokens = terminal.emulator().requests(QStringLiteral("/v1/oauth/token"));
        QCOMPARE(tokens.size(), 1);
        QVERIFY(tokens.first().body.contains("pk-demo-0043"));
    }

    void storedDomainSignsInWithoutRegistration()
    {
        Terminal terminal(Registered, {{QStringLiteral("domain"), QStringLiteral("demo")}});
        QCOMPARE(terminal.env().domain.get(), QStringLiteral("demo"));
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), Success);
        QVERIFY(terminal.emulator().requests(QStringLiteral("/v1/registration")).isEmpty());
    }

    // Refusals store and lock nothing: an API code shows its own texts, a
    // refusing status without one the connection texts.
    void refusedTerminalStoresNothing_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QVariantList>("result");
        QTest::newRow("switched off (1011)")
            << "pk-demo-off" << QVariantList{QStringLiteral("Терминал отключён"), QStringLiteral("Терминал отключён")};
        QTest::newRow("not approved yet (401)") << "pk-demo-pending" << texts(Unreachable);
    }
    void refusedTerminalStoresNothing()
    {
        QFETCH(QString, terminal);
        QFETCH(QVariantList, result);
        Terminal core(terminal, {{QStringLiteral("domain"), QStringLiteral("demo")}});
        ENVRepo::insertENV(QStringLiteral("domain"), QStringLiteral("old"));
        QSignalSpy logged(core.core().pointService(), &IPointService::logged);
        QCOMPARE(core.signIn(QStringLiteral("demo")), result);
        QCOMPARE(logged.size(), 0);
        QVERIFY(!core.env().domain.isLocked());
        QCOMPARE(core.storedDomain(),
                 QStringLiteral("old"));
    }

    // Once signed in, the terminal works on from its stored data when the back
    // office is out of reach.
    void unreachableBackOfficeGivesTheOfflineLogin()
    {
        Terminal terminal(Registered);
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), Success);
        terminal.loadStaff();
        terminal.cutOff();

        QSignalSpy logged(terminal.core().pointService(), &IPointService::logged);
        QSignalSpy errors(&terminal.core(), &AppCore::error);
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), Success);
        QCOMPARE(logged.size(), 1);
        QVERIFY(!terminal.env().isOnline.get());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Не удалось подключиться к серверу"));
        const QTimer &recheck = terminal.core().pointService()->recheckTimer();
        QVERIFY(recheck.isActive());
        QCOMPARE(recheck.interval(), 60000);

        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);
        QCOMPARE(terminal.env().user.get().id, 101);
    }

    // PIN "1111" is Анна's (user 101) in the tenant's staff.
    void pinSignsInAndLoadsTheShifts()
    {
        Terminal terminal(Registered);
        terminal.loadStaff();
        terminal.addShift(QStringLiteral("g-old"), QStringLiteral("general"), QString(), 0, 1000, 1500);
        terminal.addShift(QStringLiteral("g-new"), QStringLiteral("general"), QString(), 0, 2000);
        terminal.addShift(QStringLiteral("p-old"), QStringLiteral("personal"), QStringLiteral("g-new"), 101, 2100, 2200);
        terminal.addShift(QStringLiteral("p-new"), QStringLiteral("personal"), QStringLiteral("g-new"), 101, 2300, 2400);
        terminal.addShift(QStringLiteral("p-other"), QStringLiteral("personal"), QStringLiteral("g-new"), 102, 2500);
        terminal.addShift(QStringLiteral("p-elsewhere"), QStringLiteral("personal"), QStringLiteral("g-old"), 101, 3000);

        LogCapture log;
        awaitFuture(terminal.core().dispatch(QStringLiteral("auth_pin_code"), {{"code", "1111"}}));
        QCOMPARE(terminal.env().user.get().id, 101);
        QCOMPARE(terminal.env().generalShift.get().uuidValue(), QStringLiteral("g-new"));
        // The latest under the general shift, though it is closed.
        QCOMPARE(terminal.env().personalShift.get().uuidValue(), QStringLiteral("p-new"));
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains(QStringLiteral("1111")), qPrintable(record.message));

        // A general shift already held stays; the personal shift is looked up under it.
        terminal.env().generalShift.set(Shift());
        terminal.env().generalShift.set(awaitFuture(ShiftLogic(QStringLiteral("g-old")).shift()));
        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);
        QCOMPARE(terminal.env().generalShift.get().uuidValue(), QStringLiteral("g-old"));
        QCOMPARE(terminal.env().personalShift.get().uuidValue(), QStringLiteral("p-elsewhere"));

        QCOMPARE(terminal.pin(QStringLiteral("2222")), Success);
        QCOMPARE(terminal.env().user.get().id, 102);
        QVERIFY(terminal.env().personalShift.get().uuidValue().isEmpty());
    }

    void pinWithoutShiftsLeavesThemEmpty()
    {
        Terminal terminal(Registered);
        terminal.loadStaff();
        QCOMPARE(terminal.pin(QStringLiteral("2222")), Success);
        QCOMPARE(terminal.env().user.get().id, 102);
        QVERIFY(terminal.env().generalShift.get().uuidValue().isEmpty());
        QVERIFY(terminal.env().personalShift.get().uuidValue().isEmpty());
    }

    // A code of nobody answers [true], which the dispatcher reads as a failure
    // whose text names no PIN; the current user stays.
    void wrongPinAnswersTrue_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown") << "9999";
        QTest::newRow("empty") << "";
        QTest::newRow("longer") << "11111";
        QTest::newRow("removed user") << "3333";
        QTest::newRow("switched-off user") << "4444";
    }
    void wrongPinAnswersTrue()
    {
        QFETCH(QString, code);
        Terminal terminal(Registered);
        TenantStaff::store(terminal.db(),
                           {QJsonObject{{"id", 103}, {"firstname", "Ира"}, {"pin", "3333"}, {"is_active", 1}, {"deleted_at", 1700000100}},
                            QJsonObject{{"id", 104}, {"firstname", "Лев"}, {"pin", "4444"}, {"is_active", 0}}});
        terminal.loadStaff();
        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);

        QCOMPARE(terminal.pin(code), QVariantList{true});
        QCOMPARE(terminal.env().user.get().id, 101);
        LogCapture log;
        try {
            awaitFuture(terminal.core().dispatch(QStringLiteral("auth_pin_code"), {{"code", code}}));
            QFAIL("a wrong PIN must fail");
        } catch (const TextException &e) {
            QCOMPARE(e.text(), QStringLiteral("true"));
        }
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(code.isEmpty() || !record.message.contains(code), qPrintable(record.message));
    }

    void failingShiftQueryAnswersAsAFailure()
    {
        Terminal terminal(Registered);
        terminal.loadStaff();
        terminal.exec(QStringLiteral("DROP TABLE shift"));
        const QVariantList result = terminal.pin(QStringLiteral("1111"));
        QCOMPARE(result.size(), 2);
        QVERIFY(!result.first().toString().isEmpty());
        QCOMPARE(terminal.env().user.get().id, 101);
    }

    void logoutReturnsToTheLock()
    {
        Terminal terminal(Registered);
        terminal.loadStaff();
        terminal.addShift(QStringLiteral("g-1"), QStringLiteral("general"), QString(), 0, 1000);
        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);

        QSignalSpy userChanged(&terminal.env().user, &PrivateEnvVariable::changed);
        QCOMPARE(terminal.run(QStringLiteral("logout_user")), QVariantList());
        QVERIFY(!terminal.env().user.get().isValid());
        QCOMPARE(userChanged.size(), 1);
        QCOMPARE(terminal.env().generalShift.get().uuidValue(), QStringLiteral("g-1"));
        QCOMPARE(terminal.run(QStringLiteral("logout_user")), QVariantList());
        QCOMPARE(userChanged.size(), 1);

        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);
        QCOMPARE(terminal.env().user.get().id, 101);
    }
};

QTEST_GUILESS_MAIN(TestAuthFlows)
#include "tst_authflows.moc"
