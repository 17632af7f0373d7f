// The bound on PIN guesses at the real lock page, by real keys, with the real
// "auth_pin_code" flow: after five wrong PINs in a row every PIN is refused
// for 30 s with the time left shown under the code; a restart of the program
// over the same data folder keeps the wait; the right PIN after it opens the
// order board. The wait runs on elapsed time: a wall clock set back an hour
// neither freezes the countdown nor lengthens the wait.

#include "testcaseregistry.h"
#include "windowfixture.h"

#include "logcapture.h"
#include "services/useraccess/pinattempts.h"
#include "tenantstaff.h"

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

const QString Right = QStringLiteral("4827");
const QString Wrong = QStringLiteral("1359");

// The clocks the test moves: `now` is elapsed time (the monotonic clock, and
// the wall clock with it), `wallShift` how far the wall clock was set off.
struct Clocks
{
    qint64 now = 1'700'000'000'000;
    qint64 wallShift = 0;
};

// The program over the data folder `folder`: its core, its real main window,
// its staff (one user), and the clocks the test moves.
struct Program
{
    ShellFixture shell;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    Program(const ShellFixture::DataFolder &folder, Clocks *clocks) : shell(folder)
    {
        TenantStaff::store(shell.core->appServices().dbService->database(),
                           {QJsonObject{{"id", 7}, {"firstname", "Ада"}, {"pin", Right}, {"is_active", 1},
                                        {"access", QString(28, QLatin1Char('a'))}}});
        shell.core->userAccess()->pinAttempts().setClock([clocks] { return clocks->now + clocks->wallShift; },
                                                         [clocks] { return clocks->now; });
    }

    QObject *object(const char *name) const { return window->findChild<QObject *>(QLatin1String(name)); }
    QObject *lockChild(const char *name) const
    {
        QObject *page = object("main.block_page");
        QObject *found = page->findChild<QObject *>(QLatin1String(name));
        return found ? found : itemNamed(page, QLatin1String(name));
    }
    QObject *top() const { return object("main.stack")->property("currentItem").value<QObject *>(); }
    bool settledOn(const char *page) const
    {
        return QTest::qWaitFor([&] { return top() == object(page) && !object("main.stack")->property("busy").toBool(); });
    }

    // The window up and walked to the lock page, ready for a code.
    bool toLockPage()
    {
        shell.env().userModel.update();
        if (!QTest::qWaitFor([&] { return shell.env().userModel.rowCount() == 1; }))
            return false;
        loadMainWindow(engine);
        if (engine.rootObjects().size() != 1)
            return false;
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        window->resize(1280, 800);
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window))
            return false;
        QMetaObject::invokeMethod(object("main.auth_page"), "signed");
        if (!QTest::qWaitFor([&] { return top() != object("main.auth_page"); }))
            return false;
        if (top() == object("main.loading_page") && settledOn("main.loading_page"))
            Q_EMIT shell.core->backSync()->syncFinished();
        return settledOn("main.block_page")
               && QTest::qWaitFor([&] { return lockChild("helpPopup")->property("opened").toBool(); });
    }

    void type(const QString &pin)
    {
        for (const QChar digit : pin)
            QTest::keyClick(window, Qt::Key(Qt::Key_0 + digit.digitValue()), Qt::KeypadModifier);
    }

    QString shownError() const { return lockChild("codeErrorText")->property("text").toString(); }
    // Where the numpad's key `key` stands in the window, as last drawn.
    QPoint numpadKeyAt(const char *key) const
    {
        const auto *item = qobject_cast<QQuickItem *>(lockChild(key));
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // True once the window has drawn a new frame: what was shown or hidden is laid out.
    bool drawn() const
    {
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        return frame.wait(5000);
    }
    bool errorShown() const { return qobject_cast<QQuickItem *>(lockChild("codeError"))->isVisible(); }

    // Types `pin` and waits until the page is ready for the next code: the
    // answer came, the shake ended and the code is empty.
    bool enter(const QString &pin)
    {
        QObject *shake = lockChild("codeShake");
        QObject *widget = lockChild("codeWidget");
        type(pin);
        return QTest::qWaitFor([&] { return shake->property("running").toBool() || top() != object("main.block_page"); })
               && QTest::qWaitFor([&] {
                      return !shake->property("running").toBool() && widget->property("code").toString().isEmpty();
                  });
    }
};

} // namespace

class TestLockPageWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }

    void wrongPinsMakeTheLockPageWaitAcrossARestart()
    {
        QTemporaryDir folder;
        const QString dbPath = folder.filePath(QStringLiteral("point.db"));
        Clocks clocks;
        qint64 &now = clocks.now;
        LogCapture log;
        {
            Program program({dbPath, true}, &clocks);
            QVERIFY(program.toLockPage());
            QVERIFY(!program.errorShown());
            for (int i = 1; i <= 4; ++i) {
                QVERIFY(program.enter(Wrong));
                QVERIFY(!program.errorShown());
            }
            QVERIFY(program.enter(Wrong));
            QCOMPARE(program.shownError(), QStringLiteral("Слишком много неверных кодов. Повторите через 0:30"));
            QVERIFY(program.errorShown());

            // The right PIN is refused unchecked while the wait runs; each
            // refusal is logged; the time left counts down.
            QVERIFY(program.enter(Right));
            QCOMPARE(program.top(), program.object("main.block_page"));
            QCOMPARE(program.shell.env().user.get().id, 0);
            now += 11000;
            QTRY_COMPARE(program.shownError(), QStringLiteral("Слишком много неверных кодов. Повторите через 0:19"));
            QVERIFY(program.enter(Right));
            QCOMPARE(program.shell.env().user.get().id, 0);
            QCOMPARE(log.matching(QStringLiteral("[PIN] op=check status=refused by=auth_pin_code")).size(), 2);
            QCOMPARE(log.matching(QStringLiteral("[PIN] op=check status=wrong by=auth_pin_code")).size(), 5);
        }

        // A restart over the same data folder: the wait goes on.
        now += 9000;
        Program restarted({dbPath, false}, &clocks);
        QVERIFY(restarted.toLockPage());
        QCOMPARE(restarted.shownError(), QStringLiteral("Слишком много неверных кодов. Повторите через 0:10"));
        QVERIFY(restarted.enter(Right));
        QCOMPARE(restarted.shell.env().user.get().id, 0);
        QCOMPARE(log.matching(QStringLiteral("[PIN] op=check status=refused by=auth_pin_code")).size(), 3);

        // The wait over, the text goes and the right PIN opens the board.
        now += 10000;
        QTRY_VERIFY(!restarted.errorShown());
        restarted.type(Right);
        QVERIFY(restarted.settledOn("main.orders_page"));
        QCOMPARE(restarted.shell.env().user.get().id, 7);
        QCOMPARE(restarted.shell.core->userAccess()->pinAttempts().failures(), 0);
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains(Right) && !record.message.contains(Wrong), qPrintable(record.message));
    }

    // The numpad stands still as the error and the wait come and go above
    // it: a touch where a digit stood before the line appeared lands on that
    // digit.
    void theNumpadStandsStillUnderTheLines()
    {
        QTemporaryDir folder;
        Clocks clocks;
        Program program({folder.filePath(QStringLiteral("point.db")), true}, &clocks);
        QVERIFY(program.toLockPage());
        QVERIFY(program.drawn());
        const QPoint five = program.numpadKeyAt("numpadKey_5");
        program.type(Wrong);
        QTRY_VERIFY(program.errorShown());
        QVERIFY(program.drawn());
        QCOMPARE(program.numpadKeyAt("numpadKey_5"), five);
        QTRY_VERIFY(!program.errorShown());
        for (int i = 0; i < 4; ++i)
            QVERIFY(program.enter(Wrong));
        QCOMPARE(program.shownError(), QStringLiteral("Слишком много неверных кодов. Повторите через 0:30"));
        QVERIFY(program.drawn());
        QCOMPARE(program.numpadKeyAt("numpadKey_5"), five);
        QTest::mouseClick(program.window, Qt::LeftButton, Qt::NoModifier, five);
        QCOMPARE(program.lockChild("codeWidget")->property("code").toString(), QStringLiteral("5"));
        clocks.now += 30000;
        QTRY_VERIFY(!program.errorShown());
        QVERIFY(program.drawn());
        QCOMPARE(program.numpadKeyAt("numpadKey_5"), five);
    }

    // The wall clock set back an hour during the wait: the countdown runs
    // down with elapsed time (it neither freezes nor grows), and the right
    // PIN opens when the wait is over; after a restart with the clock still
    // back, the wait lasts at most its own length from the start.
    void aClockSetBackNeitherFreezesNorLengthensTheWait()
    {
        QTemporaryDir folder;
        const QString dbPath = folder.filePath(QStringLiteral("point.db"));
        Clocks clocks;
        {
            Program program({dbPath, true}, &clocks);
            QVERIFY(program.toLockPage());
            for (int i = 1; i <= 5; ++i)
                QVERIFY(program.enter(Wrong));
            QCOMPARE(program.shownError(), QStringLiteral("Слишком много неверных кодов. Повторите через 0:30"));
            clocks.wallShift = -3'600'000;
            clocks.now += 11000;
            QTRY_COMPARE(program.shownError(), QStringLiteral("Слишком много неверных кодов. Повторите через 0:19"));
            clocks.now += 10000;
            QTRY_COMPARE(program.shownError(), QStringLiteral("Слишком много неверных кодов. Повторите через 0:09"));
        }

        // Restarted with the clock still an hour back: at most 30 s more.
        Program restarted({dbPath, false}, &clocks);
        QVERIFY(restarted.toLockPage());
        QCOMPARE(restarted.shownError(), QStringLiteral("Слишком много неверных кодов. Повторите через 0:30"));
        clocks.now += 29000;
        QTRY_COMPARE(restarted.shownError(), QStringLiteral("Слишком много неверных кодов. Повторите через 0:01"));
        clocks.now += 1000;
        QTRY_VERIFY(!restarted.errorShown());
        restarted.type(Right);
        QVERIFY(restarted.settledOn("main.orders_page"));
        QCOMPARE(restarted.shell.env().user.get().id, 7);
    }

private:
    QTemporaryDir settingsDir;
};

KV_TEST_MAIN(TestLockPageWait)
#include "tst_lockpagewait.moc"
