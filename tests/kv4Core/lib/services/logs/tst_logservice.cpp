#include "appcore/appcore.h"
#include "emulatedterminal.h"
#include "futurewait.h"
#include "services/logs/logprinter.h"
#include "services/logs/logsecrets.h"
#include "services/logs/logservice.h"
#include "services/logs/logwriter.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

// Standard output sent to a file for its lifetime.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        m_file.open();
        LogPrinter::flush();
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        LogPrinter::flush();
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

QVariant logsScalar(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query(ThreadConnectionRegistry::instance()->logDatabase());
    query.prepare(sql);
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    return query.exec() && query.next() ? query.value(0) : QVariant();
}

int storedWith(const QString &needle)
{
    return logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE instr(message, ?) > 0"), {needle}).toInt();
}

void log(int level, const QString &text)
{
    logMessage(text, "tst_logservice.cpp", "TestLogService::log", 7, level);
}

QString pushedText(BackOfficeEmulator &emulator)
{
    return QString::fromUtf8(QJsonDocument(emulator.logs()).toJson(QJsonDocument::Compact));
}

} // namespace

class TestLogService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every record goes to standard output with its level's tag; records of
    // every level are stored while "log-config" enables storage, none when it
    // does not.
    void recordsGoToStandardOutputAndTheLogsDatabase()
    {
        EmulatedTerminal terminal;
        LogService *logs = terminal.core().logs();
        StdoutCapture out;
        const QStringList tags{"[DEBUG] ", "[INFO] ", "[WARNING] ", "[CRITICAL] "};
        for (int level = 0; level < tags.size(); ++level)
            log(level, QStringLiteral("probe-%1").arg(level));
        qWarning("qt-probe %d", 42);
        QVERIFY(logs->writer()->flush());
        const QString printed = out.text();
        for (int level = 0; level < tags.size(); ++level)
            QVERIFY2(printed.contains(tags[level] + QStringLiteral("tst_logservice.cpp 7 TestLogService::log probe-%1").arg(level)),
                     qPrintable(printed));
        for (int level = 0; level < tags.size(); ++level)
            QCOMPARE(logsScalar(QStringLiteral("SELECT level FROM logs WHERE message = ?"),
                                {QStringLiteral("probe-%1").arg(level)}).toInt(), level);
        QCOMPARE(storedWith(QStringLiteral("qt-probe 42")), 1);
        QCOMPARE(logsScalar(QStringLiteral("SELECT level FROM logs WHERE message = 'qt-probe 42'")).toInt(), 2);

        terminal.env().logConfig.set(LogConfig(QJsonObject{{"enabled", false}}));
        logs->run();
        QCOMPARE(logs->storageMinimum(), int(LogService::StorageOff));
        log(LogCritical, QStringLiteral("not-stored"));
        QVERIFY(logs->writer()->flush());
        QCOMPARE(storedWith(QStringLiteral("not-stored")), 0);
    }

    // The writer starts once the logs tables exist: the records of a fresh
    // start are stored with no failed write on the way.
    void aFreshStartStoresWithoutAFailedWrite()
    {
        StdoutCapture out;
        EmulatedTerminal terminal;
        LogService *logs = terminal.core().logs();
        log(LogWarning, QStringLiteral("fresh-start"));
        QVERIFY(logs->writer()->flush());
        QCOMPARE(storedWith(QStringLiteral("fresh-start")), 1);
        const QString printed = out.text();
        QVERIFY2(!printed.contains(QStringLiteral("[LOGS] op=write status=error")), qPrintable(printed));
    }

    // Standard output is written by a thread of its own: the lines of several
    // threads logging at once all arrive, each whole, each thread's in order.
    void linesOfManyThreadsArriveWholeAndInOrder()
    {
        EmulatedTerminal terminal;
        constexpr int Threads = 4;
        constexpr int PerThread = 2000;
        StdoutCapture out;
        QList<QThread *> threads;
        for (int t = 0; t < Threads; ++t) {
            threads << QThread::create([t] {
                for (int i = 0; i < PerThread; ++i)
                    log(LogInfo, QStringLiteral("line-%1-%2 \"quoted\" тест").arg(t).arg(i));
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        const QStringList lines = out.text().split(QLatin1Char('\n'));
        static const QRegularExpression shape(
            QStringLiteral(R"(^\[INFO\] tst_logservice\.cpp 7 TestLogService::log line-(\d)-(\d+) "quoted" тест$)"));
        QList<int> next(Threads, 0);
        for (const QString &line : lines) {
            if (!line.contains(QStringLiteral(" line-")))
                continue;
            const QRegularExpressionMatch match = shape.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            const int thread = match.captured(1).toInt();
            QCOMPARE(match.captured(2).toInt(), next[thread]);
            ++next[thread];
        }
        QCOMPARE(next, QList<int>(Threads, PerThread));
    }

    // Two cores in one process (as tests run them) share the hook: records
    // do not loop between them, and the hook stays while one is left.
    void twoServicesShareTheHook()
    {
        EmulatedTerminal terminal;
        {
            EmulatedTerminal second(QStringLiteral("pk-demo-0002"));
            log(LogWarning, QStringLiteral("while-two"));
            QVERIFY(second.core().logs()->writer()->flush());
        }
        QVERIFY(logHook.load() == &ILogService::record);
        log(LogWarning, QStringLiteral("after-second"));
    }

    // Quotes, a NUL and 100 kB of text are stored as they are (a text that
    // long cut to the stored length).
    void awkwardTextsAreStored()
    {
        EmulatedTerminal terminal;
        const QString quotes = QStringLiteral("it's \"quoted\" '); DROP TABLE logs; --");
        const QString withNul = QStringLiteral("before") + QChar(0) + QStringLiteral("after-nul");
        const QString large = QString(100 * 1024, QLatin1Char('x')) + QStringLiteral("tail");
        log(LogWarning, quotes);
        log(LogWarning, withNul);
        log(LogWarning, large);
        QVERIFY(terminal.core().logs()->writer()->flush());
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message = ?"), {quotes}).toInt(), 1);
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message = ?"), {withNul}).toInt(), 1);
        QCOMPARE(logsScalar(QStringLiteral("SELECT length(message) FROM logs WHERE message LIKE 'xxxx%'")).toInt(),
                 LogWriter::MaxMessage + 6);
    }

    void secretsAreMasked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("json") << "{\"code\":\"4821\",\"x\":1}" << "{\"code\":\"***\",\"x\":1}";
        QTest::newRow("escaped json") << "args=\"{\\\"pin\\\":\\\"4821\\\",\\\"token\\\":\\\"abc\\\"}\""
                                      << "args=\"{\\\"pin\\\":\\\"***\\\",\\\"token\\\":\\\"***\\\"}\"";
        QTest::newRow("number") << "{\"password\": 4821}" << "{\"password\": ***}";
        QTest::newRow("key=value") << "op=login token=abc.def refresh_token=\"x y\" status=ok"
                                   << "op=login token=*** refresh_token=\"***\" status=ok";
        QTest::newRow("codes stay") << "[ACCESS] status=error code=3 version_code=109"
                                    << "[ACCESS] status=error code=3 version_code=109";
        QTest::newRow("other keys") << "{\"barcode\":\"4821\",\"pincode_hint\":1}" << "{\"barcode\":\"4821\",\"pincode_hint\":1}";
    }
    void secretsAreMasked()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(maskedLogText(text), masked);
    }

    // A PIN entered at the lock page reaches neither the logs database nor the back office.
    void aPinIsNeitherStoredNorPushed()
    {
        EmulatedTerminal terminal;
        QCOMPARE(terminal.run(QStringLiteral("auth_domain"), {{"domain", "demo"}}), QVariantList{false});
        terminal.core().dispatch(QStringLiteral("auth_pin_code"), QJsonObject{{"code", "9731"}});
        log(LogWarning, QStringLiteral("[TEST] body={\"pin\":\"9731\"} pin=9731"));
        QVERIFY(terminal.core().logs()->writer()->flush());
        QVERIFY(storedWith(QStringLiteral("auth_pin_code")) > 0);
        QCOMPARE(storedWith(QStringLiteral("9731")), 0);
        terminal.env().logConfig.set(LogConfig(QJsonObject{{"push_lvl", 0}}));
        QVERIFY(waitFor(terminal.core().logs()->pushLogs()));
        QVERIFY(pushedText(terminal.emulator()).contains(QStringLiteral("auth_pin_code")));
        // In the texts only: the digits may well be part of a time stamp.
        for (const QJsonValue &row : terminal.emulator().logs()) {
            const QString message = row.toObject().value(QStringLiteral("message")).toString();
            QVERIFY2(!message.contains(QStringLiteral("9731")), qPrintable(message));
        }
    }

    // Unsent rows of at least "push_lvl", read afresh at each push, go to the
    // back office 100 a request and are marked sent; lower levels stay.
    void pushSendsUnsentRowsOfThePushLevel()
    {
        EmulatedTerminal terminal;
        QCOMPARE(terminal.run(QStringLiteral("auth_domain"), {{"domain", "demo"}}), QVariantList{false});
        LogService *logs = terminal.core().logs();
        for (int i = 0; i < 150; ++i)
            log(LogCritical, QStringLiteral("push-high-%1").arg(i));
        log(LogInfo, QStringLiteral("push-low"));
        QVERIFY(logs->writer()->flush());
        terminal.emulator().clearRequests();
        terminal.env().logConfig.set(LogConfig(QJsonObject{{"push_lvl", 3}}));
        QVERIFY(waitFor(logs->pushLogs()));
        const QString pushed = pushedText(terminal.emulator());
        QVERIFY(pushed.contains(QStringLiteral("push-high-149")));
        QVERIFY(!pushed.contains(QStringLiteral("push-low")));
        QVERIFY(terminal.emulator().requests(QStringLiteral("/v1/logs")).size() >= 2);
        for (const HttpRequest &request : terminal.emulator().requests(QStringLiteral("/v1/logs")))
            QVERIFY(QJsonDocument::fromJson(request.body).array().size() <= LogService::PushBatchSize);
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message LIKE 'push-high-%' AND is_sync = 0")).toInt(), 0);
        QCOMPARE(logsScalar(QStringLiteral("SELECT is_sync FROM logs WHERE message = 'push-low'")).toInt(), 0);

        // The level set by the service menu applies at the next push.
        terminal.env().logConfig.set(LogConfig(QJsonObject{{"push_lvl", 1}}));
        QVERIFY(waitFor(logs->pushLogs()));
        QCOMPARE(logsScalar(QStringLiteral("SELECT is_sync FROM logs WHERE message = 'push-low'")).toInt(), 1);
    }

    void failedPushKeepsRowsUnsent_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("server error") << 0;
        QTest::newRow("not json") << 1;
        QTest::newRow("connection closed") << 2;
    }
    // A reply that is not whole and valid leaves every row unsent and tells the user.
    void failedPushKeepsRowsUnsent()
    {
        QFETCH(int, kind);
        EmulatedTerminal terminal;
        QCOMPARE(terminal.run(QStringLiteral("auth_domain"), {{"domain", "demo"}}), QVariantList{false});
        LogService *logs = terminal.core().logs();
        log(LogCritical, QStringLiteral("must-stay-unsent"));
        QVERIFY(logs->writer()->flush());
        const QString path = QStringLiteral("/v1/logs");
        if (kind == 0)
            terminal.emulator().addFault(path, BackOfficeEmulator::Fault::reply(500, "{\"code\":1500,\"message\":\"down\"}",
                                                                                {{"Content-Type", "application/json"}}));
        else if (kind == 1)
            terminal.emulator().addFault(path, BackOfficeEmulator::Fault::reply(200, "<html>not json</html>",
                                                                                {{"Content-Type", "application/json"}}));
        else
            terminal.emulator().addFault(path, BackOfficeEmulator::Fault::close());
        QSignalSpy pushes(logs, &IService::push);
        QVERIFY(waitFor(logs->pushLogs(), 60000));
        QCOMPARE(logsScalar(QStringLiteral("SELECT is_sync FROM logs WHERE message = 'must-stay-unsent'")).toInt(), 0);
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().at(0).toInt(), int(PushFailure));
        QVERIFY(pushes.first().at(1).toString().startsWith(QStringLiteral("Не удалось отправить логи: ")));
        // The next push, with the back office answering again, sends them.
        terminal.emulator().clearFaults();
        QVERIFY(waitFor(logs->pushLogs()));
        QCOMPARE(logsScalar(QStringLiteral("SELECT is_sync FROM logs WHERE message = 'must-stay-unsent'")).toInt(), 1);
    }

    // Offline the push is skipped; pushing goes on by the timer once online. A
    // period of 0 (a document without it) does not spin.
    void pushWaitsForTheTerminalToBeOnline()
    {
        EmulatedTerminal terminal;
        QCOMPARE(terminal.run(QStringLiteral("auth_domain"), {{"domain", "demo"}}), QVariantList{false});
        LogService *logs = terminal.core().logs();
        terminal.env().logConfig.set(LogConfig(QJsonObject{{"push_lvl", 3}}));
        logs->run();
        QCOMPARE(logs->pushIntervalMs(), int(LogService::DefaultPushPeriodMs));
        terminal.env().logConfig.set(LogConfig(QJsonObject{{"push_lvl", 3}, {"period_push_ms", 5}}));
        terminal.env().isOnline.set(false);
        logs->run();
        QCOMPARE(logs->pushIntervalMs(), int(LogService::MinPushPeriodMs));
        QVERIFY(logs->isPushTimerActive());
        terminal.emulator().clearRequests();
        log(LogCritical, QStringLiteral("sent-when-online"));
        QVERIFY(logs->writer()->flush());
        QVERIFY(waitFor(logs->pushLogs()));
        QTest::qWait(1200); // a negative check: a push period and more, offline, sends nothing
        QVERIFY(terminal.emulator().requests(QStringLiteral("/v1/logs")).isEmpty());
        terminal.env().isOnline.set(true);
        QVERIFY(waitUntil([&] { return pushedText(terminal.emulator()).contains(QStringLiteral("sent-when-online")); }));
        logs->stop();
        QVERIFY(!logs->isPushTimerActive());
    }

    // Clearing while threads log: the old rows go, the tables are there at
    // once, and every record handed in after the clear is stored. The noise
    // is bounded: left to run as long as the clears take, a loaded machine
    // hands in more than the writer stores within a flush's time.
    void clearLogsWhileWriting()
    {
        EmulatedTerminal terminal;
        LogService *logs = terminal.core().logs();
        log(LogWarning, QStringLiteral("old-record"));
        QVERIFY(logs->writer()->flush());
        constexpr int NoisePerThread = 5000;
        std::atomic<bool> go{true};
        std::atomic<int> logging{0};
        QList<QThread *> threads;
        for (int t = 0; t < 3; ++t) {
            threads << QThread::create([&go, &logging, t] {
                for (int i = 0; go.load() && i < NoisePerThread; ++i) {
                    log(LogDebug, QStringLiteral("noise-%1-%2").arg(t).arg(i));
                    if (i == 0)
                        ++logging;
                }
            });
            threads.last()->start();
        }
        // The clears begin once every thread logs; the threads are joined before any check.
        const bool started = waitUntil([&] { return logging.load() == 3; });
        for (int round = 0; round < 5; ++round) {
            logs->clearLogs();
            QTest::qWait(20);
        }
        go = false;
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        QVERIFY(started);
        for (int i = 0; i < 500; ++i)
            log(LogWarning, QStringLiteral("after-clear-%1").arg(i));
        QVERIFY(logs->writer()->flush());
        QCOMPARE(storedWith(QStringLiteral("old-record")), 0);
        QCOMPARE(storedWith(QStringLiteral("after-clear-")), 500);
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM migrations")).toInt(), 2);
    }

    // A locked logs database holds no caller up; the records are stored once
    // it is free. One that cannot be opened at all costs one warning, and the
    // records wait for it.
    void lockedOrUnusableDatabaseBlocksNobody()
    {
        EmulatedTerminal terminal;
        LogService *logs = terminal.core().logs();
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(ThreadConnectionRegistry::instance()->logSettings().databaseName);
        QVERIFY(locker.open());
        QVERIFY(QSqlQuery(locker).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 200; ++i)
            log(LogWarning, QStringLiteral("while-locked-%1").arg(i));
        qInfo("200 records handed in beside the lock in %lld ms", qlonglong(clock.elapsed()));
        // A caller that met the lock would wait its 5 s time-out.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(300); // the lock held on a while: the writer meets it
        QVERIFY(QSqlQuery(locker).exec(QStringLiteral("COMMIT")));
        locker.close();
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        QVERIFY(logs->writer()->flush());
        QCOMPARE(storedWith(QStringLiteral("while-locked-")), 200);

        const ThreadConnectionRegistry::Settings good = ThreadConnectionRegistry::instance()->logSettings();
        QSqlDatabase unusable = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unusable"));
        unusable.setDatabaseName(QStringLiteral("/nonexistent-folder/logs.db"));
        ThreadConnectionRegistry::instance()->setLogDatabase(unusable);
        StdoutCapture out;
        // Each record handed in on its own; only the time inside the calls counts.
        qint64 inCalls = 0;
        for (int i = 0; i < 50; ++i) {
            clock.restart();
            log(LogWarning, QStringLiteral("while-unusable-%1").arg(i));
            inCalls += clock.elapsed();
            QTest::qWait(50);
        }
        QVERIFY2(inCalls < 500, qPrintable(QString::number(inCalls)));
        QVERIFY(!logs->writer()->flush(100));
        const QString printed = out.text();
        QCOMPARE(printed.count(QStringLiteral("[LOGS] op=write status=error")), 1);
        QCOMPARE(printed.count(QStringLiteral("while-unusable-")), 50);
        QSqlDatabase back = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("back"));
        back.setDatabaseName(good.databaseName);
        back.setHostName(good.hostName);
        back.setConnectOptions(good.connectOptions);
        ThreadConnectionRegistry::instance()->setLogDatabase(back);
        QVERIFY(logs->writer()->flush());
        QCOMPARE(storedWith(QStringLiteral("while-unusable-")), 50);
        unusable = QSqlDatabase();
        back = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("unusable"));
        QSqlDatabase::removeDatabase(QStringLiteral("back"));
    }
};

KV_TEST_GUILESS_MAIN(TestLogService)
#include "tst_logservice.moc"
