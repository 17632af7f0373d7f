// The core is safe to tear down in any order. Left to the application object
// (not deleted by hand as the program's main does), it is deleted by the
// application object's own teardown, after the event loop has ended and the
// thread pool has been waited for and deleted: it then touches no pool, no
// event loop and nothing freed, with a flow, a pool task and a request that
// never gets an answer still under way. The same when the event loop never
// ran at all. Each case runs in a child process of this test, the way the
// program runs: a real application object, the real core over its data
// folder, the global pool.

#include "applicationidentity.h"
#include "appprocess.h"
#include "childstacks.h"
#include "qmlappcore.h"
#include "services/kvapi/asynchttprequest.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/writeorder/writeorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJSValue>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const char *const ChildFlag = "--teardown-child";

// The child: a core left to the application object, with work under way.
// With `lockHeld`, another connection holds the point database's write lock
// and the running flow waits for it. With `stubborn`, a work in the write
// order ignores the interruption well past the quit's bound.
int runChild(int argc, char *argv[], bool eventLoop, bool lockHeld, bool stubborn = false)
{
    QApplication app(argc, argv);
    setApplicationIdentity(app);
    QTcpServer silent; // takes the connection, never answers
    if (!silent.listen(QHostAddress::LocalHost))
        return 3;
    auto *core = new QmlAppCore(&app);
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    if (lockHeld) {
        holder.setDatabaseName(QSqlDatabase::database().databaseName());
        if (!holder.open() || !QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")))
            return 4;
        core->dispatch(QStringLiteral("order_status"), QJsonObject{{QStringLiteral("uuid"), QStringLiteral("o-1")}},
                       QJSValue());
    }
    core->dispatch(QStringLiteral("init_user_flow"), QJsonObject(), QJSValue());
    if (stubborn)
        WriteOrder::instance().submit([] { QThread::sleep(40); });
    // Work of the pool still running at the quit, waited for by nobody here.
    [[maybe_unused]] const QFuture<void> inFlight = QtConcurrent::run([] { QThread::msleep(300); });
    AsyncHttpRequest::get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()))),
                          false);
    if (!eventLoop)
        return 0;
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    const int code = app.exec();
    if (stubborn)
        delete core; // as the program's main does, while the application is whole
    return code;
}

} // namespace

class TestCoreTeardown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coreLeftToTheApplication_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("after the event loop ended") << QStringLiteral("loop");
        QTest::newRow("the event loop never ran") << QStringLiteral("no-loop");
        QTest::newRow("a flow waits for a write lock another connection holds") << QStringLiteral("lock");
    }
    void coreLeftToTheApplication()
    {
        QFETCH(QString, mode);
        QTemporaryDir home;
        QProcess child;
        child.setProcessEnvironment(AppProcess::environment(home, true, -1));
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(ChildFlag), mode});
        QElapsedTimer clock;
        clock.start();
        QVERIFY(child.waitForStarted(30000));
        QVERIFY(ChildStacks::endedOrDumped(child, 60000, QStringLiteral("the child")));
        const QString output = QString::fromUtf8(child.readAll()).right(4000);
        qInfo("%s: the child ran %lld ms", qPrintable(mode), clock.elapsed());
        // Interrupted, the flow waiting for the lock ends at once: the quit
        // never waits out the write bound (a minute), and frees nothing under
        // it. The child's whole run counts here, its start included.
        if (mode == QLatin1String("lock"))
            QVERIFY2(clock.elapsed() < DbTuning::writeWaitMs() / 2, qPrintable(output));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(output));
        QVERIFY2(child.exitCode() == 0, qPrintable(output));

        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("teardown"));
            db.setDatabaseName(AppProcess::dataFolder(home) + QStringLiteral("/point.db"));
            QVERIFY2(db.open(), qPrintable(output));
            QSqlQuery check(db);
            QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("teardown"));
    }

    // A work that ignores the interruption past the quit's bound ends the
    // process (code 1), and says why before it ends: on standard error and
    // in the logs database, though the threads that print and store the
    // records in the background end with the process.
    void forcedExitSaysWhy()
    {
        QTemporaryDir home;
        QProcess child;
        child.setProcessEnvironment(AppProcess::environment(home, true, -1));
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(ChildFlag), QStringLiteral("stubborn")});
        QVERIFY(child.waitForStarted(30000));
        QVERIFY(ChildStacks::endedOrDumped(child, 60000, QStringLiteral("the child")));
        const QString err = QString::fromUtf8(child.readAllStandardError());
        const QString report = err.right(3000) + QString::fromUtf8(child.readAllStandardOutput()).right(3000);
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 1, qPrintable(report));
        const QString reason = QStringLiteral("[APPCORE] op=quit status=forced writeorder=running");
        QVERIFY2(err.contains(reason), qPrintable(report));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logs"));
            db.setDatabaseName(AppProcess::dataFolder(home) + QStringLiteral("/logs.db"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT level, function FROM logs WHERE message LIKE ?"));
            query.addBindValue(QLatin1Char('%') + reason + QLatin1Char('%'));
            QVERIFY(query.exec());
            QVERIFY2(query.next(), qPrintable(report));
            QCOMPARE(query.value(0).toInt(), 4);
            QCOMPARE(query.value(1).toString(), QStringLiteral("AppCore::stopFlows"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("logs"));
    }
};

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], ChildFlag) == 0)
        return runChild(argc, argv, qstrcmp(argv[2], "no-loop") != 0, qstrcmp(argv[2], "lock") == 0,
                        qstrcmp(argv[2], "stubborn") == 0);
    QCoreApplication app(argc, argv);
    TestCoreTeardown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_coreteardown.moc"
