/*
 * Runs the sign-in, PIN, QR, logout and user-initialisation commands on an emulated terminal
 * facing an emulated back office, and compares the answers with what is left in the environment,
 * the config table and the request log. Each test that needs a terminal builds its own, with the
 * stored configuration handed over at construction so that start-up reads it. Sign-in settles the
 * domain, the terminal uuid and the online state; a PIN then sets the user and looks up the
 * shifts; the QR and initialisation commands work on the "waiter-config" row. run() gives the
 * answer as a list, while dispatch() raises a failure as an exception.
 */
#include "appcore/appcore.h"
#include "appcore/flowfactory.h"
#include "entities/shift.h"
#include "flows/shift/authdomainflow.h"
#include "logic/shiftlogic.h"
#include "emulatedterminal.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/db/migrations/migrationlist.h"
#include "services/env/envrepo.h"
#include "services/kvapi/supportsecret.h"
#include "shared/ipv4address.h"
#include "shared/contracts/flowresult.h"
#include "shared/textexception.h"
#include "tenantstaff.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// The emulated tenant knows this terminal from the start, so it signs in without a registration
// request.
const QString Registered = QString::fromLatin1(BackOfficeFixture::Terminal);
const QString Sent = QStringLiteral("Запрос на регистрацию отправлен");
// The two texts of a connection failure, title first, in the order the answer lists them.
const QStringList Unreachable{QStringLiteral("Не удалось подключиться к серверу."),
                              QStringLiteral("Работа в режиме онлайн невозможна.")};

// Answers arrive as QVariantList, so expected texts are converted before they are compared.
QVariantList texts(const QStringList &list)
{
    QVariantList values;
    for (const QString &text : list)
        values << text;
    return values;
}

// The leading false means "no failure". A PIN that belongs to nobody answers {true} instead.
const QVariantList Success{false};

// Gives each command a short name and fixes its argument key, returning the raw answer list for
// comparison with Success or the expected texts. Construction is inherited: the terminal's uuid,
// then optional config rows.
class Terminal : public EmulatedTerminal
{
public:
    using EmulatedTerminal::EmulatedTerminal;

    QVariantList signIn(const QString &domain) { return run(QStringLiteral("auth_domain"), {{"domain", domain}}); }
    QVariantList pin(const QString &code) { return run(QStringLiteral("auth_pin_code"), {{"code", code}}); }
    QVariantList qr(const QJsonObject &payload) { return run(QStringLiteral("auth_qr"), payload); }
    // A null code leaves the key out, which asks for the user already bound in the stored
    // configuration. An empty string that is not null would still be sent as a code.
    QVariantList initUser(const QString &code)
    {
        return run(QStringLiteral("init_user_flow"), code.isNull() ? QJsonObject() : QJsonObject{{"code", code}});
    }
    // A missing row reads as a null string, which tells "not stored" from "stored as something".
    QString storedDomain() { return scalar(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")).toString(); }
    // A closedAt of 0 stores NULL, which is an open shift. The shift number is 1 throughout, so
    // createdAt is what sets shifts of one kind apart in time.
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
        // Spaces and scheme go, capitals are lowered and the text from the first dot on is
        // dropped, path included: "DEMO.api.korvantis.example/terminal" leaves "demo".
        QTest::newRow("address with capitals") << " https://DEMO.api.korvantis.example/terminal " << "demo";
        QTest::newRow("plain scheme") << "HTTP://Shop.example" << "shop";
        QTest::newRow("tenant name") << "  Demo " << "demo";
        // Nothing stands before the first dot here, so the text is trimmed but neither cut nor
        // lowered.
        QTest::newRow("leading dot kept as typed") << " .Demo " << ".Demo";
        QTest::newRow("empty") << "   " << "";
        // The slash comes before the first dot and so survives: "Demo/PK-1.example" gives
        // "demo/pk-1", a domain followed by a terminal.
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
        // A uuid the tenant has not met yet, so the first sign-in ends in a registration request.
        Terminal terminal(QStringLiteral("pk-demo-0042"));
        QSignalSpy logged(terminal.core().pointService(), &IPointService::logged);
        LogCapture log;

        QCOMPARE(terminal.signIn(QStringLiteral("Demo")), QVariantList{Sent});
        QCOMPARE(terminal.emulator().tenant().terminalState(QStringLiteral("pk-demo-0042")),
                 EmulatorTenant::TerminalState::Pending);
        // Asked again before the approval: the request stands, a notice as the
        // first one is, not a failure.
        QCOMPARE(terminal.signIn(QStringLiteral("demo")),
                 QVariantList{QStringLiteral("Запрос на регистрацию уже отправлен")});
        // Notices and failures both arrive as a list of texts, so isRegistrationNotice() tells
        // them apart by wording. Both notices have to pass it and the connection error must not.
        for (const QString &notice : {Sent, QStringLiteral("Запрос на регистрацию уже отправлен")})
            QVERIFY(AuthDomainFlow::isRegistrationNotice(notice));
        QVERIFY(!AuthDomainFlow::isRegistrationNotice(QStringLiteral("Не удалось подключиться к серверу.")));
        QVERIFY(log.matching(QStringLiteral("[FLOW][AUTHDOMAIN] status=error")).isEmpty());
        QCOMPARE(logged.size(), 0);
        // Waiting for approval leaves the domain out of the config table and the environment
        // alike.
        QVERIFY(terminal.storedDomain().isNull());
        QVERIFY(terminal.env().domain.get().isEmpty());

        // The approval is set directly in the emulated tenant; the terminal learns of it from its
        // next request.
        terminal.emulator().tenant().setTerminalState(QStringLiteral("pk-demo-0042"),
                                                      EmulatorTenant::TerminalState::Registered);
        // A full address this time, to show that the short name "demo" is what gets stored and
        // locked.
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
        // A locked variable drops a new value without an error, so the terminal keeps its identity
        // after login.
        terminal.env().uuid.set(QStringLiteral("someone-else"));
        QCOMPARE(terminal.env().uuid.get(), QStringLiteral("pk-demo-0042"));

        // A second sign-in takes the token path again and keeps the locks.
        terminal.emulator().clearRequests();
        // The request log was emptied just before, so the counts below describe this second
        // sign-in: one token request and no registration.
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), Success);
        QVERIFY(terminal.emulator().requests(QStringLiteral("/v1/registration")).isEmpty());
        QCOMPARE(terminal.emulator().requests(QStringLiteral("/v1/oauth/token")).size(), 1);
    }

    void registrationAutoApprovedSignsInOnTheSecondTry()
    {
        Terminal terminal(QStringLiteral("pk-demo-0043"));
        // Even with automatic approval the first answer is the notice; the login takes a second
        // attempt.
        terminal.emulator().setAutoApprove(true);
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), QVariantList{Sent});
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), Success);
        const QList<HttpRequest> tokens = terminal.emulator().requests(QStringLiteral("/v1/oauth/token"));
        // One token request for two sign-ins: the first attempt went no further than registration.
        QCOMPARE(tokens.size(), 1);
        QVERIFY(tokens.first().body.contains("pk-demo-0043"));
    }

    void storedDomainSignsInWithoutRegistration()
    {
        Terminal terminal(Registered, {{QStringLiteral("domain"), QStringLiteral("demo")}});
        // Checked before signing in: start-up itself has taken the stored domain into the
        // environment.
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
        // This code brings the same text as title and as explanation, hence the pair of equal
        // strings.
        QTest::newRow("switched off (1011)")
            << "pk-demo-off" << QVariantList{QStringLiteral("Терминал отключён"), QStringLiteral("Терминал отключён")};
        QTest::newRow("not approved yet (401)") << "pk-demo-pending" << texts(Unreachable);
    }
    void refusedTerminalStoresNothing()
    {
        QFETCH(QString, terminal);
        QFETCH(QVariantList, result);
        Terminal core(terminal, {{QStringLiteral("domain"), QStringLiteral("demo")}});
        // The environment already holds "demo" from start-up, while the row now says "old". A
        // refused sign-in that stored its domain after all would turn the row back into "demo".
        ENVRepo::insertENV(QStringLiteral("domain"), QStringLiteral("old"));
        QSignalSpy logged(core.core().pointService(), &IPointService::logged);
        QCOMPARE(core.signIn(QStringLiteral("demo")), result);
        QCOMPARE(logged.size(), 0);
        QVERIFY(!core.env().domain.isLocked());
        QCOMPARE(core.storedDomain(),
                 QStringLiteral("old"));
    }

    // A domain the back office does not serve is named as not found, not in
    // the words of the network layer; nothing is stored or locked.
    void wrongDomainIsNamedAsNotFound()
    {
        // A known terminal, so that the domain is the one thing wrong with the request.
        Terminal terminal(Registered);
        QCOMPARE(terminal.signIn(QStringLiteral("nosuch")), QVariantList{QStringLiteral("Домен «nosuch» не найден")});
        QVERIFY(!terminal.env().domain.isLocked());
        QVERIFY(terminal.storedDomain().isEmpty());
        // The message shows the normalised name, not the address as it was typed.
        QCOMPARE(terminal.signIn(QStringLiteral("https://NoSuch.example.com")),
                 QVariantList{QStringLiteral("Домен «nosuch» не найден")});
    }

    // Once signed in, the terminal works on from its stored data when the back
    // office is out of reach.
    void unreachableBackOfficeGivesTheOfflineLogin()
    {
        Terminal terminal(Registered);
        // The first sign-in has to succeed online, because the offline login applies to a terminal
        // that has signed in before.
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), Success);
        terminal.loadStaff();
        // Staff are loaded before the connection goes, so the PIN below can be checked against
        // stored users.
        terminal.cutOff();

        QSignalSpy logged(terminal.core().pointService(), &IPointService::logged);
        QSignalSpy errors(&terminal.core(), &AppCore::error);
        // The command succeeds although the server is out of reach. The connection problem travels
        // by the AppCore::error signal instead, as a text without the final full stop that the
        // refusal in Unreachable has.
        QCOMPARE(terminal.signIn(QStringLiteral("demo")), Success);
        QCOMPARE(logged.size(), 1);
        QVERIFY(!terminal.env().isOnline.get());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Не удалось подключиться к серверу"));
        const QTimer &recheck = terminal.core().pointService()->recheckTimer();
        QVERIFY(recheck.isActive());
        // 60000 ms, so the connection is tried again after a minute.
        QCOMPARE(recheck.interval(), 60000);

        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);
        QCOMPARE(terminal.env().user.get().id, 101);
    }

    // PIN "1111" is Анна's (user 101) in the tenant's staff.
    void pinSignsInAndLoadsTheShifts()
    {
        Terminal terminal(Registered);
        terminal.loadStaff();
        // For user 101 under g-new the latest personal shift is p-new (2300). The two later ones
        // are decoys: p-other (2500) belongs to user 102 and p-elsewhere (3000) lies under g-old.
        // A lookup that left out the user or the parent would pick one of them.
        terminal.addShift(QStringLiteral("g-old"), QStringLiteral("general"), QString(), 0, 1000, 1500);
        terminal.addShift(QStringLiteral("g-new"), QStringLiteral("general"), QString(), 0, 2000);
        terminal.addShift(QStringLiteral("p-old"), QStringLiteral("personal"), QStringLiteral("g-new"), 101, 2100, 2200);
        terminal.addShift(QStringLiteral("p-new"), QStringLiteral("personal"), QStringLiteral("g-new"), 101, 2300, 2400);
        terminal.addShift(QStringLiteral("p-other"), QStringLiteral("personal"), QStringLiteral("g-new"), 102, 2500);
        terminal.addShift(QStringLiteral("p-elsewhere"), QStringLiteral("personal"), QStringLiteral("g-old"), 101, 3000);

        LogCapture log;
        // The log is being captured while the PIN travels as an argument; the loop below makes
        // sure that no record repeats it.
        awaitFuture(terminal.core().dispatch(QStringLiteral("auth_pin_code"), {{"code", "1111"}}));
        QCOMPARE(terminal.env().user.get().id, 101);
        QCOMPARE(terminal.env().generalShift.get().uuidValue(), QStringLiteral("g-new"));
        // The latest under the general shift, though it is closed.
        QCOMPARE(terminal.env().personalShift.get().uuidValue(), QStringLiteral("p-new"));
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains(QStringLiteral("1111")), qPrintable(record.message));

        // A general shift already held stays; the personal shift is looked up under it.
        terminal.env().generalShift.set(Shift());
        // g-old is both older and closed, so a fresh lookup would choose g-new. Finding g-old
        // after the next PIN proves that the held shift was kept.
        terminal.env().generalShift.set(awaitFuture(ShiftLogic(QStringLiteral("g-old")).shift()));
        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);
        QCOMPARE(terminal.env().generalShift.get().uuidValue(), QStringLiteral("g-old"));
        QCOMPARE(terminal.env().personalShift.get().uuidValue(), QStringLiteral("p-elsewhere"));

        QCOMPARE(terminal.pin(QStringLiteral("2222")), Success);
        QCOMPARE(terminal.env().user.get().id, 102);
        // User 102 has a shift under g-new but none under the held g-old, so the personal shift
        // becomes empty instead of staying that of user 101.
        QVERIFY(terminal.env().personalShift.get().uuidValue().isEmpty());
    }

    // A terminal without shifts is still unlocked by a valid PIN: finding no shift is not a
    // failure.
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
        // One digit more than the valid "1111", so matching by prefix would let it in.
        QTest::newRow("longer") << "11111";
        QTest::newRow("removed user") << "3333";
        QTest::newRow("switched-off user") << "4444";
    }
    void wrongPinAnswersTrue()
    {
        QFETCH(QString, code);
        Terminal terminal(Registered);
        // Both codes are stored with a user, but 103 has a deletion time and 104 is not active, so
        // neither may unlock the terminal.
        TenantStaff::store(terminal.db(),
                           {QJsonObject{{"id", 103}, {"firstname", "Ира"}, {"pin", "3333"}, {"is_active", 1}, {"deleted_at", 1700000100}},
                            QJsonObject{{"id", 104}, {"firstname", "Лев"}, {"pin", "4444"}, {"is_active", 0}}});
        terminal.loadStaff();
        // Signs in user 101 first, so that the wrong code has a current user it could disturb.
        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);

        // The same code is tried twice because the two routes differ: run() returns the bare
        // {true}, while dispatch() turns it into a TextException with the text "true".
        QCOMPARE(terminal.pin(code), QVariantList{true});
        QCOMPARE(terminal.env().user.get().id, 101);
        LogCapture log;
        try {
            awaitFuture(terminal.core().dispatch(QStringLiteral("auth_pin_code"), {{"code", code}}));
            QFAIL("a wrong PIN must fail");
        } catch (const TextException &e) {
            QCOMPARE(e.text(), QStringLiteral("true"));
        }
        // An empty code is contained in every string, so that row is left out of the search.
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(code.isEmpty() || !record.message.contains(code), qPrintable(record.message));
    }

    void failingShiftQueryAnswersAsAFailure()
    {
        Terminal terminal(Registered);
        terminal.loadStaff();
        // Dropped after the staff are loaded: the code still finds its user, and the failure comes
        // from the shift lookup.
        terminal.exec(QStringLiteral("DROP TABLE shift"));
        const QVariantList result = terminal.pin(QStringLiteral("1111"));
        QCOMPARE(result.size(), 2);
        QVERIFY(!result.first().toString().isEmpty());
        // The user becomes current before the shifts are looked up, and a failure there does not
        // take the user back.
        QCOMPARE(terminal.env().user.get().id, 101);
    }

    void logoutReturnsToTheLock()
    {
        Terminal terminal(Registered);
        terminal.loadStaff();
        terminal.addShift(QStringLiteral("g-1"), QStringLiteral("general"), QString(), 0, 1000);
        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);

        // Created after the sign-in, so the one change counted below is that of the logout.
        QSignalSpy userChanged(&terminal.env().user, &PrivateEnvVariable::changed);
        // Logout answers with an empty list, not with Success.
        QCOMPARE(terminal.run(QStringLiteral("logout_user")), QVariantList());
        QVERIFY(!terminal.env().user.get().isValid());
        QCOMPARE(userChanged.size(), 1);
        // The general shift outlives the user who signed out.
        QCOMPARE(terminal.env().generalShift.get().uuidValue(), QStringLiteral("g-1"));
        // Logging out again is accepted and, with no user to clear, gives no second change signal.
        QCOMPARE(terminal.run(QStringLiteral("logout_user")), QVariantList());
        QCOMPARE(userChanged.size(), 1);

        QCOMPARE(terminal.pin(QStringLiteral("1111")), Success);
        QCOMPARE(terminal.env().user.get().id, 101);
    }
    // The support form acts as another terminal only with the support secret
    // whose digest the terminal holds; the secret is neither stored nor logged.
    void supportFormNeedsTheSupportSecret_data()
    {
        QTest::addColumn<bool>("secretHeld");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no secret held") << false << "demo/pk-demo-0002/opensesame" << false;
        // The typed form is domain, terminal and secret, parted by slashes. Here the last part is
        // missing although the terminal holds a digest.
        QTest::newRow("no secret typed") << true << "demo/pk-demo-0002" << false;
        // Differs from the right word in its last letter only.
        QTest::newRow("wrong secret") << true << "demo/pk-demo-0002/opensesamf" << false;
        // Letter case does not matter in any of the three parts, the secret included.
        QTest::newRow("secret in other letters") << true << "Demo/PK-DEMO-0002/OpenSesame" << true;
    }
    void supportFormNeedsTheSupportSecret()
    {
        QFETCH(bool, secretHeld);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QList<ConfigTable::Row> config{{QStringLiteral("domain"), QStringLiteral("demo")}};
        // The terminal is given a salted digest, not the word itself. Without this row no typed
        // word is accepted.
        if (secretHeld)
            config << ConfigTable::Row{SupportSecret::configKey(),
                                       SupportSecret::digest(QStringLiteral("opensesame"), "salt-of-test")};
        // The terminal's own uuid differs from the one in the typed form, so the uuid afterwards
        // tells whether it acts as the other terminal.
        Terminal terminal(QStringLiteral("pk-support-desk"), config);
        LogCapture log;
        QString failure;
        try {
            awaitFuture(terminal.core().dispatch(QStringLiteral("auth_domain"), {{"domain", typed}}));
        } catch (const AppException &e) {
            failure = e.text();
        }
        QCOMPARE(terminal.env().supportMode.get(), accepted);
        // Support mode and switched-off synchronisation go together: both on when accepted, both
        // off when refused.
        QCOMPARE(terminal.env().syncModel.isSyncOff(), accepted);
        if (!accepted) {
            QCOMPARE(failure, QStringLiteral("Вход поддержки не разрешён"));
            QCOMPARE(terminal.env().uuid.get(), QStringLiteral("pk-support-desk"));
            // The refusal is decided on the terminal, before a token is requested.
            QVERIFY(terminal.emulator().requests(QStringLiteral("/v1/oauth/token")).isEmpty());
            QCOMPARE(log.matching(QStringLiteral("op=supportLogin status=refused")).size(), 1);
            QCOMPARE(terminal.storedDomain(), QStringLiteral("demo"));
        } else {
            QCOMPARE(failure, QString());
            QCOMPARE(terminal.env().uuid.get(), QStringLiteral("pk-demo-0002"));
            const HttpRequest token = terminal.emulator().requests(QStringLiteral("/v1/oauth/token")).last();
            // The header lets the back office tell a support login from that of the real terminal.
            QCOMPARE(token.header("X-Support-Mode"), QByteArray("1"));
            QVERIFY(token.body.contains("pk-demo-0002"));
            // The host is built from the domain part alone, while the config row below keeps
            // domain and terminal but not the secret.
            QVERIFY(token.header("Host").startsWith("demo."));
            QCOMPARE(terminal.storedDomain(), QStringLiteral("demo/pk-demo-0002"));
        }
        // Makes sure that flow records were captured; with an empty log the loop below would pass
        // without checking anything.
        QVERIFY(!log.matching(QStringLiteral("[FLOW] name=")).isEmpty());
        // "sesam" is common to the right, the wrong and the capitalised word, so one search
        // without regard to case covers each row that types a secret.
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains(QStringLiteral("sesam"), Qt::CaseInsensitive), qPrintable(record.message));
    }

    // "auth_qr" with "demodata": the demo restaurant on an empty database,
    // its waiter's PIN from the setting, and the login announced.
    void qrDemoDataFillsAFreshTerminal_data()
    {
        QTest::addColumn<QString>("pinSetting");
        QTest::addColumn<QString>("pin");
        // An empty setting means that no "demo-pin" row is stored, which leaves the built-in PIN
        // in force.
        QTest::newRow("default PIN") << "" << "3719";
        QTest::newRow("PIN from the setting") << "8024" << "8024";
    }
    void qrDemoDataFillsAFreshTerminal()
    {
        QFETCH(QString, pinSetting);
        QFETCH(QString, pin);
        QList<ConfigTable::Row> config;
        if (!pinSetting.isEmpty())
            config << ConfigTable::Row{QStringLiteral("demo-pin"), pinSetting};
        Terminal terminal(Registered, config);
        QSignalSpy logged(terminal.core().pointService(), &IPointService::logged);
        QSignalSpy tables(&terminal.env(), &AppEnv::tablesChanged);

        // Spaces around the word are ignored, but its case is not: qrPayloadChoosesALocalAddress()
        // has "DEMODATA" refused.
        QCOMPARE(terminal.qr({{"host_ip", "  demodata "}}), Success);
        QCOMPARE(logged.size(), 1);
        QVERIFY(terminal.env().uuid.isLocked());
        QCOMPARE(terminal.env().waiterConfig.get().host_ip, QStringLiteral("demodata"));
        QCOMPARE(terminal.env().waiterConfig.get().user_id, 1);
        QVERIFY(!tables.isEmpty());
        // Looks at the last announcement, since others may come before it.
        QCOMPARE(tables.last().first().value<TableSet>(),
                 TableSet({QStringLiteral("shift"), QStringLiteral("order"), QStringLiteral("hall"), QStringLiteral("table")}));
        // TABLE is an SQL keyword, so that name needs its backquotes in the query.
        for (const auto &[table, rows] : QList<std::pair<QString, int>>{{"user_general", 1}, {"hall", 1}, {"`table`", 2},
                                                                        {"menu_category", 1}, {"menu", 3},
                                                                        {"payment_type", 2}, {"shift", 1}})
            QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), rows);
        QCOMPARE(terminal.scalar(QStringLiteral("SELECT pin FROM user_general WHERE id = 1")).toString(), pin);
        // Demo rows are not journalled, so they do not queue up for synchronisation.
        QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM sync")).toInt(), 0);
        // The demo configuration lives in the environment only; the config table gets no row for
        // it.
        QVERIFY(terminal.scalar(QStringLiteral("SELECT value FROM config WHERE key = 'waiter-config'")).isNull());

        // The demo waiter unlocks it; the demo shift is open.
        awaitFuture(terminal.env().userModel.update());
        // The reload above brings the newly written waiter into the user list before the PIN is
        // tried.
        QCOMPARE(terminal.pin(pin), Success);
        QCOMPARE(terminal.env().generalShift.get().uuidValue(), QStringLiteral("demo-shift-uuid-1"));
        QVERIFY(terminal.env().generalShift.get().isOpen());
    }

    // Demo rows never land over real ones: staff or a shift refuse them, and
    // nothing is written or announced.
    void qrDemoDataRefusesATerminalInUse_data()
    {
        QTest::addColumn<bool>("staff");
        // Each row sets up one of the two grounds by itself, so either must be enough to refuse.
        QTest::newRow("staff") << true;
        QTest::newRow("a shift") << false;
    }
    void qrDemoDataRefusesATerminalInUse()
    {
        QFETCH(bool, staff);
        Terminal terminal(Registered);
        if (staff)
            terminal.loadStaff();
        else
            terminal.addShift(QStringLiteral("g-1"), QStringLiteral("general"), QString(), 0, 1000);
        QSignalSpy logged(terminal.core().pointService(), &IPointService::logged);
        const QVariantList result = terminal.qr({{"host_ip", "demodata"}});
        QCOMPARE(result, QVariantList({QStringLiteral("Демонстрационные данные не загружены"),
                                       QStringLiteral("В базе данных уже есть сотрудники или смены")}));
        QCOMPARE(logged.size(), 0);
        QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM hall")).toInt(), 0);
        // Id 1 is that of the demo waiter, while the tenant's staff used here have ids such as 101
        // and 102, so the count is 0 in both rows.
        QCOMPARE(terminal.scalar(QStringLiteral("SELECT COUNT(*) FROM user_general WHERE id = 1")).toInt(), 0);
        QVERIFY(!terminal.env().uuid.isLocked());
    }

    // A payload naming the serving terminal: the address must be this
    // machine's loopback or lie in one of its subnets.
    void qrPayloadChoosesALocalAddress_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("stored"); // empty: refused as no address
        QTest::newRow("loopback, default port") << QJsonObject{{"host_ip", "127.0.0.1"}}
                                                << R"({"host_ip":"127.0.0.1","port":3000})";
        // The stored text is compact JSON with its keys in alphabetical order, as QJsonObject
        // writes it. user_id appears because the payload has one; the row above goes without.
        QTest::newRow("loopback name, user") << QJsonObject{{"host_ip", "localhost"}, {"port", 3100}, {"user_id", 7}}
                                             << R"({"host_ip":"localhost","port":3100,"user_id":7})";
        QTest::newRow("demo word in capitals") << QJsonObject{{"host_ip", "DEMODATA"}} << "";
        QTest::newRow("nothing") << QJsonObject{} << "";
        QTest::newRow("no candidates") << QJsonObject{{"host_ip", ""}, {"ip_hosts", QJsonArray()}} << "";
        // The list holds a loopback address that would pass, but a host_ip that is present decides
        // alone and its list is not tried.
        QTest::newRow("outside every subnet, list ignored")
            << QJsonObject{{"host_ip", "203.0.113.7"}, {"ip_hosts", QJsonArray{"127.0.0.1"}}} << "";
        const QStringList own = localIPv4Addresses();
        // This case depends on the machine, so it is added only where a local IPv4 address exists.
        // The first list entry lies outside and is skipped, the own address is taken, and it is
        // stored as host_ip without the list.
        if (!own.isEmpty())
            QTest::newRow("first own address of the list")
                << QJsonObject{{"ip_hosts", QJsonArray{"203.0.113.7", own.first(), "198.51.100.1"}}}
                << QStringLiteral(R"({"host_ip":"%1","port":3000})").arg(own.first());
    }
    void qrPayloadChoosesALocalAddress()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, stored);
        Terminal terminal(Registered);
        QSignalSpy logged(terminal.core().pointService(), &IPointService::logged);
        LogCapture log;
        const QVariantList result = terminal.qr(payload);
        const QVariant row = terminal.scalar(QStringLiteral("SELECT value FROM config WHERE key = 'waiter-config'"));
        // An empty expectation marks a refusal: nothing stored, no login, the uuid still open to
        // change. The checks after this block are for accepted payloads.
        if (stored.isEmpty()) {
            QCOMPARE(result, QVariantList({QStringLiteral("Не удалось подключиться к серверу."),
                                           QStringLiteral("Проверте настройки сети!")}));
            QCOMPARE(log.matching(QStringLiteral("[FLOW][AUTHQR] status=error reason=no-available-servers")).size(), 1);
            QCOMPARE(logged.size(), 0);
            QVERIFY(row.isNull());
            QVERIFY(!terminal.env().uuid.isLocked());
            return;
        }
        QCOMPARE(result, Success);
        // Compared as text, so an extra key such as an empty user_id would fail too.
        QCOMPARE(row.toString(), stored);
        QCOMPARE(logged.size(), 1);
        QVERIFY(terminal.env().uuid.isLocked());
        const QJsonObject expected = QJsonDocument::fromJson(stored.toUtf8()).object();
        QCOMPARE(terminal.env().waiterConfig.get().host_ip, expected.value("host_ip").toString());
        QCOMPARE(terminal.env().waiterConfig.get().port, expected.value("port").toInt());
    }

    // A terminal bound to a user keeps its stored configuration; the
    // environment takes the new one.
    void qrOnABoundTerminalKeepsTheStoredRow()
    {
        const QString bound = R"({"host_ip":"127.0.0.1","port":3000,"user_id":101})";
        Terminal terminal(Registered, {{QStringLiteral("waiter-config"), bound}});
        // A user_id other than 0 marks the terminal as bound; start-up has read it from the row.
        QCOMPARE(terminal.env().waiterConfig.get().user_id, 101);
        QCOMPARE(terminal.qr({{"host_ip", "localhost"}, {"port", 3300}}), Success);
        // The row must survive character for character, while the two checks below find the new
        // host and port in the environment.
        QCOMPARE(terminal.scalar(QStringLiteral("SELECT value FROM config WHERE key = 'waiter-config'")).toString(), bound);
        QCOMPARE(terminal.env().waiterConfig.get().host_ip, QStringLiteral("localhost"));
        QCOMPARE(terminal.env().waiterConfig.get().port, 3300);
    }

    void qrFailingWriteAnswersWithItsMessage()
    {
        Terminal terminal(Registered);
        // Loopback is an acceptable address, so the flow gets as far as writing the row and fails
        // there.
        terminal.exec(QStringLiteral("DROP TABLE config"));
        const QVariantList result = terminal.qr({{"host_ip", "127.0.0.1"}});
        QCOMPARE(result.size(), 2);
        QCOMPARE(result.first().toString(), QStringLiteral("Не удалось подключиться к серверу."));
        // The second text is the error of the failed write; its wording is not fixed here, only
        // that there is one.
        QVERIFY(!result.last().toString().isEmpty());
        // The uuid is not locked when the write fails, so the terminal is not left half signed in.
        QVERIFY(!terminal.env().uuid.isLocked());
    }

    // "init_user_flow" with a code: the user becomes current, is bound in the
    // stored waiter configuration (full form), and their shifts are restored.
    void initUserByCodeBindsTheUser()
    {
        Terminal terminal(Registered);
        // The staff go into the database without loadStaff(): the command has to reload the user
        // list by itself before it looks for the code.
        TenantStaff::store(terminal.db(), terminal.emulator().tenant());
        terminal.addShift(QStringLiteral("g-closed"), QStringLiteral("general"), QString(), 0, 2000, 2500);
        terminal.addShift(QStringLiteral("p-1"), QStringLiteral("personal"), QStringLiteral("g-closed"), 102, 2100);
        // Closed, yet created after the open p-1 (2200 against 2100), so it is the one expected:
        // the latest counts, not the open one.
        terminal.addShift(QStringLiteral("p-2"), QStringLiteral("personal"), QStringLiteral("g-closed"), 102, 2200, 2300);
        LogCapture log;

        QCOMPARE(terminal.initUser(QStringLiteral("2222")), Success);
        QCOMPARE(terminal.env().user.get().id, 102);
        // The latest general shift, though closed; the latest personal one under it.
        QCOMPARE(terminal.env().generalShift.get().uuidValue(), QStringLiteral("g-closed"));
        QCOMPARE(terminal.env().personalShift.get().uuidValue(), QStringLiteral("p-2"));
        const QJsonObject stored = QJsonDocument::fromJson(
            terminal.scalar(QStringLiteral("SELECT value FROM config WHERE key = 'waiter-config'")).toString().toUtf8()).object();
        // The full form writes ip_hosts and host_ip even when empty, and 3000 as the port when
        // none was set.
        QCOMPARE(stored, QJsonObject({{"ip_hosts", QJsonArray()}, {"port", 3000}, {"host_ip", ""}, {"user_id", 102}}));
        // Only the stored row is bound; the configuration held in the environment still has no
        // user.
        QCOMPARE(terminal.env().waiterConfig.get().user_id, 0);
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains(QStringLiteral("2222")), qPrintable(record.message));
    }

    void initUserWithoutCodeTakesTheBoundUser()
    {
        // The stored host is no longer on any subnet of this machine.
        Terminal terminal(Registered, {{QStringLiteral("waiter-config"),
                                        R"({"host_ip":"203.0.113.9","port":3200,"user_id":101})"}});
        // Stored in the database alone, as the command reloads the list; the code-less call below
        // then finds user 101 from the row.
        TenantStaff::store(terminal.db(), terminal.emulator().tenant());
        terminal.addShift(QStringLiteral("g-1"), QStringLiteral("general"), QString(), 0, 1000);
        // The host in the row is unusable, but binding by user_id does not depend on it.
        QCOMPARE(terminal.initUser(QString()), Success);
        QCOMPARE(terminal.env().user.get().id, 101);
        QCOMPARE(terminal.env().generalShift.get().uuidValue(), QStringLiteral("g-1"));
        QVERIFY(terminal.env().personalShift.get().uuidValue().isEmpty());

        // A code binds again and rewrites the row: the stale host is dropped.
        QCOMPARE(terminal.initUser(QStringLiteral("2222")), Success);
        const QJsonObject stored = QJsonDocument::fromJson(
            terminal.scalar(QStringLiteral("SELECT value FROM config WHERE key = 'waiter-config'")).toString().toUtf8()).object();
        // Host, port and user are treated differently in the rewrite: the host is emptied, port
        // 3200 is carried over and user 101 gives way to 102.
        QCOMPARE(stored.value("host_ip").toString(), QString());
        QCOMPARE(stored.value("port").toInt(), 3200);
        QCOMPARE(stored.value("user_id").toInt(), 102);
    }

    // The user list's reload ends on the main thread. While that thread does
    // not turn its loop (a quit waits for the pool there), no pool thread
    // waits for it: the flow's body starts only once the reload has ended.
    void initUserHoldsNoPoolThreadWhileTheListReloads()
    {
        Terminal terminal(Registered);
        TenantStaff::store(terminal.db(), terminal.emulator().tenant());
        // Not awaited on purpose, since waiting here would turn the main thread's loop and hide
        // the case under test.
        QFuture<FlowResult> running = terminal.core().dispatch(QStringLiteral("init_user_flow"), {{"code", "2222"}});
        // Returns true once the pool is idle. A pool thread blocked on the main thread would keep
        // it busy until the 10 seconds run out and the check fails.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        // The pool is idle and yet the flow is not done, which shows that it is waiting without
        // occupying a thread.
        QVERIFY(!running.isFinished());
        QVERIFY(waitFor(running));
        QCOMPARE(terminal.env().user.get().id, 102);
    }

    void initUserWithAWrongCodeChangesNothing()
    {
        // The row has no port. A rewrite in the full form would add port and ip_hosts, so the
        // exact comparison at the end would notice it even if the user stayed the same.
        Terminal terminal(Registered, {{QStringLiteral("waiter-config"), R"({"host_ip":"127.0.0.1","user_id":101})"}});
        TenantStaff::store(terminal.db(), terminal.emulator().tenant());
        QCOMPARE(terminal.initUser(QString()), Success);
        // The same answer as a wrong PIN gives, and the user bound by the call before stays
        // current.
        QCOMPARE(terminal.initUser(QStringLiteral("9999")), QVariantList{true});
        QCOMPARE(terminal.env().user.get().id, 101);
        QCOMPARE(terminal.scalar(QStringLiteral("SELECT value FROM config WHERE key = 'waiter-config'")).toString(),
                 QStringLiteral(R"({"host_ip":"127.0.0.1","user_id":101})"));
    }

    void initUserFailingQueryAnswersAsAFailure()
    {
        Terminal terminal(Registered);
        TenantStaff::store(terminal.db(), terminal.emulator().tenant());
        // The users remain readable, so the code is recognised and the shift lookup is what fails.
        terminal.exec(QStringLiteral("DROP TABLE shift"));
        LogCapture log;
        const QVariantList result = terminal.initUser(QStringLiteral("1111"));
        QCOMPARE(result.size(), 2);
        QVERIFY(!result.first().toString().isEmpty());
        QCOMPARE(log.matching(QStringLiteral("[FLOW][INIT] status=error")).size(), 1);
        // As with the PIN command, the user is set before the shifts are read and stays set after
        // the failure.
        QCOMPARE(terminal.env().user.get().id, 101);
    }
};

KV_TEST_GUILESS_MAIN(TestAuthFlows)
#include "tst_authflows.moc"
