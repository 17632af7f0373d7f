#include "appcore/appcore.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/useraccess/pinattempts.h"
#include "services/useraccess/useraccessservice.h"
#include "shared/appexception.h"
#include "tenantstaff.h"
#include "sourcescan.h"
#include "testappcore.h"
#include "testcaseregistry.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// The bound on PIN guesses: the waits it gives, through the flows the lock
// page and the user set-up dispatch and through the confirming PIN of a
// right, kept over a restart and ended by the right PIN after the wait.
namespace {

const QString Right = QStringLiteral("4827");
const QString Other = QStringLiteral("5190");
const QString Wrong = QStringLiteral("3914");
constexpr qint64 Start = 1'700'000'000'000;

struct Answer
{
    bool ok = false;
    QString message;
    QString description;
};

// A whole core over a fresh database whose staff are two users, with
// clocks the test moves: `now` is elapsed time (the monotonic clock, and the
// wall clock with it), `wallShift` how far the wall clock was set off.
struct Terminal
{
    TestAppCore app;
    qint64 now = Start;
    qint64 wallShift = 0;

    Terminal()
    {
        TenantStaff::store(app.core().appServices().dbService->database(),
                           {QJsonObject{{"id", 7}, {"firstname", "Ада"}, {"pin", Right}, {"is_active", 1},
                                        {"access", QString(28, QLatin1Char('a'))}},
                            QJsonObject{{"id", 8}, {"firstname", "Иван"}, {"pin", Other}, {"is_active", 1},
                                        {"access", QString(28, QLatin1Char('a'))}}});
        awaitFuture(app.env().userModel.update());
        setClocks(attempts());
    }

    void setClocks(PinAttempts &attempts)
    {
        attempts.setClock([this] { return now + wallShift; }, [this] { return now; });
    }

    PinAttempts &attempts() { return app.core().userAccess()->pinAttempts(); }
    QString file() const { return QFileInfo(app.path()).dir().filePath(QStringLiteral("pin-attempts")); }

    // The flow's answer as the dispatcher gives it: a failure is thrown.
    Answer flow(const QString &name, const QString &code)
    {
        try {
            awaitFuture(app.core().dispatch(name, QJsonObject{{"code", code}}));
            return {true, {}, {}};
        } catch (const AppException &e) {
            return {false, e.text(), e.description()};
        }
    }
    Answer pin(const QString &code) { return flow(QStringLiteral("auth_pin_code"), code); }
};

bool opened(const Answer &answer)
{
    return answer.ok;
}
// A code of nobody: the flow's [true].
bool wrong(const Answer &answer)
{
    return !answer.ok && answer.message == QLatin1String("true");
}
bool refused(const Answer &answer, const QString &left)
{
    return !answer.ok && answer.message == QStringLiteral("Слишком много неверных кодов")
           && answer.description == QStringLiteral("Повторите через %1").arg(left);
}

} // namespace

class TestPinAttempts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Wrong PINs in a row and the wait the last of them starts.
    void waitGrowsWithTheCount_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("waitMs");
        QTest::newRow("1") << 1 << qint64(0);
        QTest::newRow("4") << 4 << qint64(0);
        QTest::newRow("5") << 5 << qint64(30000);
        QTest::newRow("6, capped") << 6 << qint64(60000);
        QTest::newRow("7") << 7 << qint64(60000);
        QTest::newRow("50") << 50 << qint64(60000);
        QTest::newRow("int max") << std::numeric_limits<int>::max() << qint64(60000);
    }
    void waitGrowsWithTheCount()
    {
        QFETCH(int, failures);
        QFETCH(qint64, waitMs);
        QCOMPARE(PinAttempts::waitAfter(failures), waitMs);
    }

    // The lock page's flow: four wrong PINs cost nothing, the fifth starts
    // 30 s in which every PIN, the right one too, is refused unchecked and
    // logged; the right PIN after the wait opens and starts the count again.
    // Each wrong PIN after a wait starts one of a minute.
    void theRightPinOpensOnlyAfterTheWait()
    {
        Terminal t;
        LogCapture log;
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(wrong(t.pin(Wrong)));
            QCOMPARE(t.attempts().waitLeftMs(), qint64(0));
        }
        QVERIFY(wrong(t.pin(Wrong)));
        QCOMPARE(t.attempts().waitLeftMs(), qint64(30000));
        QVERIFY(refused(t.pin(Right), QStringLiteral("0:30")));
        t.now += 12500;
        QVERIFY(refused(t.pin(Right), QStringLiteral("0:18")));
        QVERIFY(refused(t.pin(Wrong), QStringLiteral("0:18")));
        QCOMPARE(t.app.env().user.get().id, 0);
        QCOMPARE(t.attempts().failures(), 5); // a refused PIN counts for nothing
        const auto refusals = log.matching(QStringLiteral("[PIN] op=check status=refused by=auth_pin_code"));
        QCOMPARE(refusals.size(), 3);
        QCOMPARE(log.matching(QStringLiteral("[PIN] op=check status=wrong")).size(), 5);
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains(Right) && !record.message.contains(Wrong), qPrintable(record.message));

        // The wait over, a wrong PIN starts one of a minute, and so on.
        const qint64 waits[] = {60000, 60000, 60000};
        for (const qint64 wait : waits) {
            t.now += t.attempts().waitLeftMs();
            QVERIFY(wrong(t.pin(Wrong)));
            QCOMPARE(t.attempts().waitLeftMs(), wait);
            t.now += wait - 1;
            QVERIFY(refused(t.pin(Right), QStringLiteral("0:01")));
        }
        t.now += 1;
        QVERIFY(opened(t.pin(Right)));
        QCOMPARE(t.app.env().user.get().id, 7);
        QCOMPARE(t.attempts().failures(), 0);
        // The count starts again: four wrong PINs are free.
        for (int i = 1; i <= 4; ++i)
            QVERIFY(wrong(t.pin(Wrong)));
        QVERIFY(opened(t.pin(Other)));
        QCOMPARE(t.app.env().user.get().id, 8);
    }

    // A passer-by who types wrong PINs as fast as the bound lets him gets no
    // more than one guess a minute after the first five, and never keeps the
    // terminal closed: a minute after his last wrong PIN the right one opens.
    void fiftyWrongPinsCloseTheTerminalForAMinuteAtMost()
    {
        Terminal t;
        const qint64 begun = t.now;
        for (int i = 1; i <= 50; ++i) {
            // Typed at once, a PIN during the wait is refused and counts for nothing.
            if (t.attempts().waitLeftMs() > 0) {
                QVERIFY(refused(t.pin(Wrong), PinAttempts::clockText(t.attempts().waitLeftMs())));
                QVERIFY(t.attempts().waitLeftMs() <= 60000);
            }
            t.now += t.attempts().waitLeftMs();
            QVERIFY(wrong(t.pin(Wrong)));
            QCOMPARE(t.attempts().failures(), i);
        }
        // 30 s after the fifth, then a minute after each of the 44 others.
        QCOMPARE(t.now - begun, qint64(30000 + 44 * 60000));
        t.now += 59999;
        QVERIFY(refused(t.pin(Right), QStringLiteral("0:01")));
        t.now += 1;
        QVERIFY(opened(t.pin(Right)));
        QCOMPARE(t.app.env().user.get().id, 7);
    }

    // A restart keeps the count and the wait: the file is written before the
    // wrong PIN is answered, and the next core takes it up.
    void aRestartKeepsTheWait()
    {
        Terminal t;
        for (int i = 1; i <= 6; ++i) {
            if (i == 6)
                t.now += 30000;
            QVERIFY(wrong(t.pin(Wrong)));
        }
        QVERIFY(QFile::exists(t.file()));
        t.now += 20000;

        PinAttempts restarted;
        t.setClocks(restarted);
        restarted.open(t.file());
        QCOMPARE(restarted.failures(), 6);
        QCOMPARE(restarted.waitLeftMs(), qint64(40000));
        QCOMPARE(restarted.check(t.app.env().userModel, Right, "test").outcome, PinAttempts::Outcome::Refused);
        t.now += 40000;
        const PinAttempts::Attempt attempt = restarted.check(t.app.env().userModel, Right, "test");
        QCOMPARE(attempt.outcome, PinAttempts::Outcome::Matched);
        QCOMPARE(attempt.user.id, 7);

        // Taken up again, the file says the count was reset.
        PinAttempts again;
        again.open(t.file());
        QCOMPARE(again.failures(), 0);
        QCOMPARE(again.waitLeftMs(), qint64(0));
    }

    // What a restart finds that it cannot trust: nothing, a damaged file, a
    // clock set back (the wait is never longer than the count gives).
    void storedStateOfNoTrust_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("waitLeftMs");
        QTest::newRow("no file") << QByteArray() << 0 << qint64(0);
        QTest::newRow("damaged") << QByteArray("{\"failures\": 7, \"wait_") << 0 << qint64(0);
        QTest::newRow("negative count") << QByteArray("{\"failures\": -3, \"wait_until\": 0}") << 0 << qint64(0);
        QTest::newRow("clock set back a day") << QByteArray("{\"failures\": 6, \"wait_until\": 1700086400000}") << 6
                                              << qint64(60000);
        QTest::newRow("a longer wait written before") << QByteArray("{\"failures\": 12, \"wait_until\": 1700000900000}")
                                                      << 12 << qint64(60000);
        QTest::newRow("wait over") << QByteArray("{\"failures\": 9, \"wait_until\": 1699999999000}") << 9 << qint64(0);
        QTest::newRow("a wait a year ahead") << QByteArray("{\"failures\": 5, \"wait_until\": 1731536000000}") << 5
                                             << qint64(30000);
    }
    void storedStateOfNoTrust()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, failures);
        QFETCH(qint64, waitLeftMs);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pin-attempts"));
        if (!stored.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        PinAttempts attempts;
        qint64 elapsed = 0;
        attempts.setClock([] { return Start; }, [&elapsed] { return elapsed; });
        attempts.open(path);
        QCOMPARE(attempts.failures(), failures);
        QCOMPARE(attempts.waitLeftMs(), waitLeftMs);
        // It runs down on the running clock, the wall clock standing still.
        elapsed = qMax<qint64>(0, waitLeftMs - 1);
        QCOMPARE(attempts.waitLeftMs(), qMin<qint64>(waitLeftMs, 1));
        elapsed = waitLeftMs;
        QCOMPARE(attempts.waitLeftMs(), qint64(0));
    }

    // A wait follows the time that has passed, whatever the wall clock does
    // after the wrong PIN that started it: set back an hour, set a day ahead
    // and then corrected, with a restart of the program at any of those
    // moments. Without a restart the right PIN opens exactly when the wait
    // is over and the time left runs down with it; a restart takes the wait
    // up as at most a minute from its start.
    void aWaitFollowsElapsedTime_data()
    {
        QTest::addColumn<qint64>("shift");          // the wall clock moved by this after the wrong PIN
        QTest::addColumn<qint64>("correctedAfter"); // and set right after this much elapsed time; -1: never
        QTest::addColumn<qint64>("restartAfter");   // the program restarted after this much; -1: never
        constexpr qint64 Hour = 3'600'000;
        constexpr qint64 Day = 24 * Hour;
        QTest::newRow("set back an hour") << -Hour << qint64(-1) << qint64(-1);
        QTest::newRow("set back an hour, a restart") << -Hour << qint64(-1) << qint64(10000);
        QTest::newRow("set back an hour, a restart at once") << -Hour << qint64(-1) << qint64(0);
        QTest::newRow("set a day ahead, then corrected") << Day << qint64(5000) << qint64(-1);
        QTest::newRow("set a day ahead, a restart, then corrected") << Day << qint64(15000) << qint64(10000);
        QTest::newRow("set a day ahead, corrected, then a restart") << Day << qint64(5000) << qint64(10000);
        QTest::newRow("no change, a restart") << qint64(0) << qint64(-1) << qint64(10000);
    }
    void aWaitFollowsElapsedTime()
    {
        QFETCH(qint64, shift);
        QFETCH(qint64, correctedAfter);
        QFETCH(qint64, restartAfter);
        Terminal t;
        for (int i = 1; i <= 5; ++i)
            QVERIFY(wrong(t.pin(Wrong)));
        const qint64 lastWrong = t.now;
        t.wallShift = shift;
        PinAttempts *attempts = &t.attempts();
        std::unique_ptr<PinAttempts> restarted;
        qint64 openedAfter = -1;
        for (qint64 elapsed = 0; elapsed <= 2 * PinAttempts::LongestWaitMs; elapsed += 500) {
            t.now = lastWrong + elapsed;
            if (elapsed == correctedAfter)
                t.wallShift = 0;
            if (elapsed == restartAfter) {
                restarted = std::make_unique<PinAttempts>();
                t.setClocks(*restarted);
                restarted->open(t.file());
                attempts = restarted.get();
            }
            const qint64 left = attempts->waitLeftMs();
            QVERIFY2(left <= PinAttempts::LongestWaitMs, qPrintable(QString::number(left)));
            if (restartAfter < 0 || elapsed < restartAfter)
                QCOMPARE(left, qMax<qint64>(0, PinAttempts::FirstWaitMs - elapsed));
            else
                QVERIFY(left <= qMax<qint64>(0, restartAfter + PinAttempts::LongestWaitMs - elapsed));
            const PinAttempts::Attempt attempt = attempts->check(t.app.env().userModel, Right, "test");
            QCOMPARE(attempt.outcome == PinAttempts::Outcome::Matched, left == 0);
            if (left == 0) {
                openedAfter = elapsed;
                break;
            }
        }
        QVERIFY(openedAfter >= 0);
        if (restartAfter < 0)
            QCOMPARE(openedAfter, PinAttempts::FirstWaitMs);
        else
            QVERIFY(openedAfter <= restartAfter + PinAttempts::LongestWaitMs);
    }

    // Every way of naming a member of staff by PIN counts against the one
    // bound and is refused during its wait: the unlock, the user set-up and
    // the confirming PIN of a right.
    void everyLookUpByPinIsBound_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("unlock") << "auth_pin_code";
        QTest::newRow("user set-up") << "init_user_flow";
        QTest::newRow("confirming PIN") << "user_access";
    }
    void everyLookUpByPinIsBound()
    {
        QFETCH(QString, entry);
        Terminal t;
        UserAccessService *access = t.app.core().userAccess();
        User asking;
        asking.id = 50;
        asking.access = QString(28, QLatin1Char('i'));
        t.app.env().user.set(asking);
        const auto tryPin = [&](const QString &code) -> QString {
            if (entry == QLatin1String("user_access")) {
                access->can(QStringLiteral("create_order"));
                return access->pinCodeAccess(code) ? QStringLiteral("opened") : QStringLiteral("not opened");
            }
            const Answer answer = t.flow(entry, code);
            return opened(answer) ? QStringLiteral("opened") : wrong(answer) ? QStringLiteral("wrong") : answer.message;
        };
        // Wrong PINs through the other two entries count here as well.
        const QStringList entries{QStringLiteral("auth_pin_code"), QStringLiteral("init_user_flow"),
                                  QStringLiteral("user_access")};
        for (int i = 0; i < 4; ++i) {
            const QString other = entries.at(i % 3);
            if (other == QLatin1String("user_access")) {
                access->can(QStringLiteral("create_order"));
                QVERIFY(!access->pinCodeAccess(Wrong));
            } else {
                QVERIFY(wrong(t.flow(other, Wrong)));
            }
        }
        LogCapture log;
        QVERIFY(tryPin(Wrong) != QLatin1String("opened"));
        QCOMPARE(t.attempts().waitLeftMs(), qint64(30000));
        QVERIFY(tryPin(Right) != QLatin1String("opened"));
        QCOMPARE(log.matching(QStringLiteral("[PIN] op=check status=refused by=%1").arg(entry)).size(), 1);
        t.now += 30000;
        QCOMPARE(tryPin(Right), QStringLiteral("opened"));
        access->reject();
    }

    // Nothing below the bound compares PINs itself: the user list's look-up by
    // PIN is called from the bound alone.
    void onlyTheBoundLooksUpByPin()
    {
        const QStringList callers = SourceScan::filesMatching(QRegularExpression(QStringLiteral("userByPin\\s*\\(")));
        QCOMPARE(callers, (QStringList{QStringLiteral("pinattempts.cpp"), QStringLiteral("usermodel.cpp"),
                                       QStringLiteral("usermodel.h")}));
    }
};

KV_TEST_GUILESS_MAIN(TestPinAttempts)
#include "tst_pinattempts.moc"
