/*
 * Checks how a user's rights string decides whether an action is granted, refused or held until a
 * colleague's PIN confirms it. The string carries one mark per position: 'a' grants and 'i' asks
 * for a PIN, while the other marks tried here refuse. The tests build a Rights fixture, sign a
 * user in with a chosen string, call the service and read the answer from a future, a callback, a
 * signal spy or the log. A waiting request lives inside the service, so the order of can,
 * pinCodeAccess and reject matters.
 */
#include "appcore/appenv.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/useraccess/useraccessservice.h"
#include "tenantstaff.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

namespace {

// Positions in the rights string. Actions and views are numbered apart: 8 is known as an action
// but not as a view, and 3 the other way round.
constexpr int CreateOrder = 8;
constexpr int RemoveOrder = 10;
constexpr int ViewStatsShifts = 3;

// Every right granted but `code`, which holds `mark`.
QString rightsWith(int code, QChar mark)
{
    QString rights(28, QLatin1Char('a'));
    rights[code] = mark;
    return rights;
}

enum class Outcome { Granted, Refused, WaitsForPin, Failed };

// A refusal fails with the plain "Неизвестная ошибка"; a check that cannot
// be made (no rights) with empty texts.
Outcome outcomeOf(const QFuture<void> &future, const QSignalSpy &asked)
{
    // An unfinished future counts as waiting only if requestAccess was emitted, so the spy must
    // exist before can() is called and hold no signals from an earlier request.
    if (!future.isFinished())
        return asked.isEmpty() ? Outcome::Failed : Outcome::WaitsForPin;
    try {
        QFuture<void>(future).waitForFinished();
    } catch (const AppException &e) {
        return e.text().isEmpty() ? Outcome::Failed : Outcome::Refused;
    }
    return Outcome::Granted;
}

// The service over an environment whose user list holds confirming staff.
class Rights
{
public:
    Rights() : service(&env)
    {
        db.migrate();
        // User 1 holds 'a' everywhere and can confirm with PIN 1000. User 2 has a known PIN too,
        // but holds 'i' for create_order and so cannot confirm that action.
        TenantStaff::store(db.service().database(),
                           {QJsonObject{{"id", 1}, {"firstname", "Ада"}, {"lastname", "Лав"}, {"pin", "1000"}, {"is_active", 1},
                                        {"access", QString(28, QLatin1Char('a'))}},
                            QJsonObject{{"id", 2}, {"firstname", "Иван"}, {"pin", "2000"}, {"is_active", 1},
                                        {"access", rightsWith(CreateOrder, QLatin1Char('i'))}}});
        // The update is asynchronous; without the wait a test could enter a PIN before the staff
        // are in the list.
        awaitFuture(env.userModel.update());
    }
    void signIn(const QString &access)
    {
        User user;
        user.id = 50;
        // The id stays 50 for every sign-in, so the stamp rises 1, 2, 3 to keep two sign-ins of
        // one test distinct.
        user.updated_at = ++stamp;
        user.access = access;
        env.user.set(user);
    }

    // The service is given the address of env, so env is declared before it and destroyed after
    // it.
    TestDatabase db;
    AppEnv env;
    UserAccessService service;
    int stamp = 0;
};

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestUserAccessService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The three checks read one mark three ways.
    void marksGiveTheVerdicts_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("view");
        QTest::addColumn<Outcome>("can");
        const QString all(28, QLatin1Char('a'));
        QTest::newRow("granted") << all << true << true << Outcome::Granted;
        QTest::newRow("by PIN") << rightsWith(CreateOrder, 'i') << true << false << Outcome::WaitsForPin;
        QTest::newRow("refused") << rightsWith(CreateOrder, 'd') << false << false << Outcome::Refused;
        QTest::newRow("unknown mark") << rightsWith(CreateOrder, 'x') << false << false << Outcome::Refused;
        // Three marks cover codes 0 to 2, so 8 and 3 both lie past the end: the action then counts
        // as granted, but the view as denied.
        QTest::newRow("past the end") << QStringLiteral("aaa") << true << false << Outcome::Granted;
        QTest::newRow("no rights") << QString() << false << false << Outcome::Failed;
    }
    void marksGiveTheVerdicts()
    {
        QFETCH(QString, rights);
        QFETCH(bool, access);
        QFETCH(bool, view);
        QFETCH(Outcome, can);
        Rights r;
        // The view code takes the same mark as the action's.
        QString viewRights = rights;
        // Copying the mark from 8 to 3 lets one row drive both kinds of check. "aaa" and the empty
        // string have nothing at index 8 to copy.
        if (CreateOrder < viewRights.size())
            viewRights[ViewStatsShifts] = viewRights[CreateOrder];
        r.signIn(rights);
        QCOMPARE(r.service.accessTo(QStringLiteral("create_order")), access);
        QCOMPARE(r.service.accessTo(CreateOrder), access);
        QSignalSpy asked(&r.service, &UserAccessService::requestAccess);
        QCOMPARE(outcomeOf(r.service.can(QStringLiteral("create_order")), asked), can);
        r.signIn(viewRights);
        QCOMPARE(r.service.viewTo(QStringLiteral("view_stats_shifts")), view);
        QCOMPARE(r.service.viewTo(ViewStatsShifts), view);
    }

    // One refused position refuses the whole request without asking for a PIN.
    void listRequestsWalkEveryPosition()
    {
        Rights r;
        QString rights = rightsWith(CreateOrder, 'i');
        // create_order comes first and on its own would ask for a PIN, so the service has to look
        // at the whole list before it emits requestAccess.
        rights[RemoveOrder] = 'x';
        r.signIn(rights);
        QSignalSpy asked(&r.service, &UserAccessService::requestAccess);
        const QStringList both{QStringLiteral("create_order"), QStringLiteral("remove_order")};
        QCOMPARE(outcomeOf(r.service.can(both), asked), Outcome::Refused);
        QCOMPARE(asked.size(), 0);

        // The spy is still empty here, so the one signal counted below belongs to this second
        // request, although its list holds two actions.
        rights[RemoveOrder] = 'a';
        r.signIn(rights);
        QCOMPARE(outcomeOf(r.service.can(both), asked), Outcome::WaitsForPin);
        QCOMPARE(asked.size(), 1);

        QVERIFY(r.service.can(QStringList()).isFinished());
    }

    void unknownNamesAreRefusedAndLogged()
    {
        Rights r;
        r.signIn(rightsWith(CreateOrder, 'i'));
        // This request stays open through the checks below, to show that an unknown name neither
        // cancels nor replaces it.
        const QFuture<void> pending = r.service.can(QStringLiteral("create_order"));
        LogCapture log;
        const QFuture<void> unknown = r.service.can(QStringList{QStringLiteral("fly"), QStringLiteral("swim")});
        QCOMPARE(failureText(unknown), QStringLiteral("failed"));
        const auto lines = log.matching(QStringLiteral("[USERACCESS] op=check status=unknown action="));
        // Two unknown names give one record: the check stops at "fly" and never reports "swim".
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().message.endsWith(QStringLiteral("\"fly\"")));
        QCOMPARE(lines.first().level, int(LogCritical));
        // The waiting request is untouched.
        QVERIFY(!pending.isFinished());
        QVERIFY(r.service.pinCodeAccess(QStringLiteral("1000")));
        QVERIFY(pending.isFinished() && !pending.isCanceled());

        QVERIFY(!r.service.accessTo(ViewStatsShifts));
        QVERIFY(log.matching(QStringLiteral("op=check status=unknown action=3")).size() == 1);
        QVERIFY(!r.service.viewTo(CreateOrder));
        QVERIFY(log.matching(QStringLiteral("op=viewCheck status=unknown view=8")).size() == 1);
    }

    // Only a confirming user holding 'a' grants; the request waits for another try.
    void confirmingPinGrantsThePendingRequest()
    {
        Rights r;
        LogCapture log;
        // With no request pending, even a valid PIN answers false and leaves no record.
        QVERIFY(!r.service.pinCodeAccess(QStringLiteral("1000")));
        QVERIFY(log.records().isEmpty());

        r.signIn(rightsWith(CreateOrder, 'i'));
        const QFuture<void> future = r.service.can(QStringLiteral("create_order"));
        // 9999 matches nobody in the list and 2000 a user holding only 'i'; both log the same
        // denial and leave the request open.
        QVERIFY(!r.service.pinCodeAccess(QStringLiteral("9999")));
        QVERIFY(!r.service.pinCodeAccess(QStringLiteral("2000")));
        QCOMPARE(log.matching(QStringLiteral("[USERACCESS] op=impersonate result=deny action=\"create_order\"")).size(), 2);
        QVERIFY(!future.isFinished());
        QVERIFY(r.service.pinCodeAccess(QStringLiteral("1000")));
        QVERIFY(future.isFinished() && !future.isCanceled());
        QCOMPARE(log.matching(QStringLiteral("op=impersonate user=\"Ада\" \"Лав\"")).size(), 1);
        QCOMPARE(r.env.user.get().id, 50);
        for (const LogCapture::Record &record : log.records())
            QVERIFY(!record.message.contains(QStringLiteral("1000")));
    }

    void newerOrRejectedRequestsCancel()
    {
        Rights r;
        r.signIn(rightsWith(CreateOrder, 'i'));
        // The service holds one pending request: the second can() cancels the first future, so the
        // PIN entered next settles the second.
        const QFuture<void> first = r.service.can(QStringLiteral("create_order"));
        const QFuture<void> second = r.service.can(QStringLiteral("create_order"));
        QVERIFY(first.isCanceled());
        QVERIFY(r.service.pinCodeAccess(QStringLiteral("1000")));
        QVERIFY(second.isFinished() && !second.isCanceled());

        const QFuture<void> third = r.service.can(QStringLiteral("create_order"));
        r.service.reject();
        QVERIFY(third.isCanceled());
    }

    // The callback hears false when granted, true for an unknown action, a text otherwise.
    void callbackFormAnswers()
    {
        Rights r;
        QJSEngine engine;
        engine.evaluate(QStringLiteral("var answers = []; function note(v) { answers.push(v); }"));
        const QJSValue note = engine.globalObject().property(QStringLiteral("note"));
        // toVariant copies the array, so the lambda must be called again to see answers that
        // arrive later.
        const auto answers = [&engine] { return engine.globalObject().property(QStringLiteral("answers")).toVariant().toList(); };

        r.signIn(QString());
        r.service.can(QStringLiteral("create_order"), note);
        r.signIn(QString(28, QLatin1Char('a')));
        r.service.can(QStringLiteral("fly"), note);
        r.service.can(QStringLiteral("create_order"), note);
        r.signIn(rightsWith(CreateOrder, 'd'));
        r.service.can(QStringLiteral("create_order"), note);
        r.signIn(rightsWith(CreateOrder, 'i'));
        r.service.can(QStringLiteral("create_order"), note);
        // Five calls but four answers: the last request waits, and its callback hears false only
        // once PIN 1000 is accepted.
        QCOMPARE(answers().size(), 4);
        QVERIFY(r.service.pinCodeAccess(QStringLiteral("1000")));
        QCOMPARE(answers(), (QVariantList{QStringLiteral("Доступ не определен"), true, false,
                                          QStringLiteral("Нет доступа"), false}));
    }
};

KV_TEST_GUILESS_MAIN(TestUserAccessService)
#include "tst_useraccessservice.moc"
