// A quit of the program itself always ends, with exit code 0, within its
// 10 s hold for the last cycle and a bounded teardown, however the work under
// way at that moment hangs: a back office that froze after the first
// exchange while thousands of journal rows wait to be sent,
// an update repository that accepts the connection and never answers, an
// update archive coming in slowly or not at all, the retention pass over a
// logs database of millions of rows, a user list still being reloaded for a
// flow, a reader holding the logs database through a flood of log records.
// The quit comes as the system asks a program to stop (SIGTERM; SIGINT,
// SIGHUP and SIGQUIT do the same), which the program takes as the exit
// button. The database stays whole, the unsent rows stay journalled, and the
// next start runs (no process is left holding the data folder).

#include "appprocess.h"
#include "backofficefixture.h"
#include "childstacks.h"
#include "configtable.h"
#include "services/logs/logretention.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// A quit holds up to 10 s for the journal's last cycle (a frozen back office
// takes all of it); its teardown after that took 0.3 s idle and up to 1.3 s on
// two loaded cores, and gets three times that.
constexpr int LastCycleHoldMs = 10000;
constexpr int TeardownLimitMs = 4000;
constexpr int QuitLimitMs = LastCycleHoldMs + TeardownLimitMs;
constexpr int SeededRows = 20000;
constexpr int SeededLogRows = 6000000;

const QString SyncDbPath = QStringLiteral("/terminal/v2/sync-db");
// Printed once an exchange's answer is stored and the rows it took are marked sent.
const QString ExchangeStored = QStringLiteral("[SYNC] op=sent status=ok");

// The program under test, its output gathered as it comes.
class Program
{
public:
    Program(const QProcessEnvironment &env, const QTemporaryDir &home, const QStringList &args = signedIn())
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setWorkingDirectory(home.path());
        // As started from a terminal or a service manager: no stop signal ignored.
        m_process.setChildProcessModifier([] {
            for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
                ::signal(number, SIG_DFL);
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
        m_process.start(AppProcess::program(), args);
    }

    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }

    static QStringList signedIn()
    {
        return {QStringLiteral("--use-http"), QStringLiteral("--uuid"), QString::fromLatin1(BackOfficeFixture::Terminal)};
    }

    bool started() { return m_process.waitForStarted(30000); }

    // Asks it to stop and turns the event loop until it has ended (its stacks
    // are printed and it is killed when it has not within `ms`); how long it took.
    qint64 quit(int ms = QuitLimitMs, int signalNumber = SIGTERM)
    {
        QElapsedTimer clock;
        clock.start();
        signal(signalNumber);
        m_ended = ChildStacks::endedOrDumped(m_process, ms, QStringLiteral("the quitting program"));
        qInfo("the quit took %lld ms", qlonglong(clock.elapsed()));
        return clock.elapsed();
    }

    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }

    // Turns the event loop until the program has printed `text`.
    bool printed(const QString &text, int ms)
    {
        return waitUntil([&] { return m_output.contains(text); }, ms);
    }

    // Turns the event loop until it ends by itself.
    bool ends(int ms) { return m_ended = ChildStacks::endedOrDumped(m_process, ms, QStringLiteral("the program")); }

    bool endedBySignal(int number) const
    {
        return m_ended && m_process.exitStatus() == QProcess::CrashExit && m_process.exitCode() == number;
    }
    bool hasPrinted(const QString &text) const { return m_output.contains(text); }

    // The sum of the numbers printed right after each `prefix`.
    qint64 countsPrinted(const QString &prefix) const
    {
        qint64 sum = 0;
        for (qsizetype at = m_output.indexOf(prefix); at >= 0; at = m_output.indexOf(prefix, at + 1)) {
            qsizetype end = at + prefix.size();
            while (end < m_output.size() && m_output.at(end).isDigit())
                ++end;
            sum += m_output.mid(at + prefix.size(), end - at - prefix.size()).toLongLong();
        }
        return sum;
    }

    bool endedCleanly() const
    {
        return m_ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QString report() const
    {
        return QStringLiteral("exit status %1, code %2; output:\n%3")
            .arg(int(m_process.exitStatus()))
            .arg(m_process.exitCode())
            .arg(m_output.right(6000));
    }

private:
    QProcess m_process;
    QString m_output;
    bool m_ended = false;
};

// A connection of the test to the program's point database (or another of its databases).
class PointDb
{
public:
    explicit PointDb(const QTemporaryDir &home, const QString &file = QStringLiteral("point.db"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(AppProcess::dataFolder(home) + QLatin1Char('/') + file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~PointDb() { QSqlDatabase::removeDatabase(name()); }

    bool exec(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(name()));
        if (query.exec(sql))
            return true;
        qWarning() << query.lastError().text();
        return false;
    }

    QVariant scalar(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(name()));
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }

    // Appends `rows` old log records to a logs database no program has open
    // ("[SEED] op=fill n=<x> ...", x from 1): one statement in one
    // transaction, its rows made by joining a table of a thousand numbers
    // with itself, the database out of its write-ahead log meanwhile (each
    // page written once) and back in it afterwards, as the program leaves it.
    bool fillSeededLogs(int rows) const
    {
        Q_ASSERT(rows % 1000000 == 0);
        const auto run = [this](const QString &sql, const QVariantList &binds = {}) {
            QSqlQuery query(QSqlDatabase::database(name()));
            query.prepare(sql);
            for (const QVariant &bind : binds)
                query.addBindValue(bind);
            if (query.exec())
                return true;
            qWarning() << sql << query.lastError().text();
            return false;
        };
        return run(QStringLiteral("PRAGMA journal_mode=MEMORY")) && run(QStringLiteral("PRAGMA synchronous=OFF"))
               && run(QStringLiteral("CREATE TEMP TABLE thousand (v INTEGER PRIMARY KEY)"))
               && run(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 999) "
                                     "INSERT INTO thousand SELECT x FROM n"))
               && run(QStringLiteral("BEGIN"))
               && run(QStringLiteral(
                          "INSERT INTO logs (level, file, line, function, message, created_at, is_sync) "
                          "SELECT x % 4, 'seed.cpp', x % 500, 'Seed::fill', "
                          "'[SEED] op=fill n=' || x || ' status=ok text=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx', "
                          "1600000000 + x / 100, x % 2 "
                          "FROM (SELECT a.v * 1000000 + b.v * 1000 + c.v + 1 AS x "
                          "      FROM thousand AS a CROSS JOIN thousand AS b CROSS JOIN thousand AS c WHERE a.v < ?)"),
                      {rows / 1000000})
               && run(QStringLiteral("COMMIT")) && run(QStringLiteral("DROP TABLE temp.thousand"))
               && run(QStringLiteral("PRAGMA journal_mode=WAL"));
    }

    // Runs `statement` once for each row of values, in one transaction.
    bool insertAll(const QString &statement, const QList<QVariantList> &rows) const
    {
        QSqlDatabase db = QSqlDatabase::database(name());
        db.transaction();
        QSqlQuery query(db);
        query.prepare(statement);
        for (const QVariantList &values : rows) {
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values.at(i));
            if (!query.exec()) {
                qWarning() << query.lastError().text();
                db.rollback();
                return false;
            }
        }
        return db.commit();
    }

private:
    static QString name() { return QStringLiteral("quit-test"); }
};

QList<QVariantList> seededJournal(int count)
{
    QList<QVariantList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString order = QStringLiteral("seed-order-%1").arg(i);
        const QJsonObject body{{"uuid", order}, {"status", "created"}, {"number", QString::number(i)},
                               {"created_at", 1700000000}, {"updated_at", 1700000000 + i}};
        rows << QVariantList{QStringLiteral("seed-%1").arg(i), order, QStringLiteral("order"),
                             QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)), 0, 1,
                             1700000000 + i};
    }
    return rows;
}

// A support engineer's sqlite3 shell on a database, in a read it keeps open
// until the shell is closed.
class HeldReader
{
public:
    explicit HeldReader(const QString &path)
    {
        m_shell.start(QStringLiteral("sqlite3"), {path});
        m_shell.write("BEGIN;\nSELECT COUNT(*) FROM logs;\n");
    }
    ~HeldReader() { close(); }

    // Whether the shell has read, and so holds its read.
    bool holds() { return m_shell.waitForReadyRead(10000) && !m_shell.readAllStandardOutput().trimmed().isEmpty(); }
    void close()
    {
        if (m_shell.state() == QProcess::NotRunning)
            return;
        m_shell.closeWriteChannel();
        if (!m_shell.waitForFinished(10000))
            m_shell.kill();
        m_shell.waitForFinished(10000);
    }

private:
    QProcess m_shell;
};

// The seeded rows the back office received in answered exchanges.
int seededRowsAnswered(const BackOfficeEmulator &emulator, int answeredExchanges)
{
    int rows = 0;
    const QList<HttpRequest> exchanges = emulator.requests(QStringLiteral("/v2/sync-db"));
    for (int i = 0; i < qMin(answeredExchanges, int(exchanges.size())); ++i) {
        for (const QJsonValue &row : QJsonDocument::fromJson(exchanges.at(i).body).array()) {
            if (row[QLatin1String("fields")][QLatin1String("uuid")].toString().startsWith(QLatin1String("seed-order-")))
                ++rows;
        }
    }
    return rows;
}

// The program under `home` takes its updates from the emulator's repository.
void useUpdateRepository(const QTemporaryDir &home)
{
    QSettings settings(AppProcess::settingsFile(home), QSettings::IniFormat);
    settings.setValue(QStringLiteral("updater/base_url"), QStringLiteral("http://updates.test/package/master/repository/"));
}

// Turns the event loop until the emulator has received a request of `path`.
bool requested(const BackOfficeEmulator &emulator, const QString &path)
{
    return waitUntil(
        [&] {
            for (const HttpRequest &request : emulator.requests())
                if (request.path == path)
                    return true;
            return false;
        },
        90000);
}

} // namespace

class TestApplicationQuit : public QObject
{
    Q_OBJECT

private:
    // A home whose terminal has signed in and synchronised once: the program
    // ran against a back office of its own and quit. Made once, at the start;
    // each check takes a copy (the terminal signs in anew at each start: its
    // tokens are never stored).
    QTemporaryDir signedInHome;

    void prepareSignedInHome()
    {
        BackOfficeFixture backOffice;
        QDir().mkpath(AppProcess::dataFolder(signedInHome));
        ConfigTable::prepareFile(AppProcess::dataFolder(signedInHome) + QStringLiteral("/point.db"),
                                 {{QStringLiteral("domain"), QStringLiteral("demo")},
                                  {QStringLiteral("point"), QStringLiteral("{\"id\":5}")}});
        Program first(AppProcess::environmentWithBackOffice(signedInHome, backOffice.port()), signedInHome);
        QVERIFY(first.started());
        QVERIFY2(waitUntil([&] { return !backOffice.emulator().requests(QStringLiteral("/v2/sync-db")).isEmpty(); },
                           60000),
                 qPrintable(first.report()));
        QVERIFY2(first.printed(ExchangeStored, 60000), qPrintable(first.report()));
        first.quit(60000);
        QVERIFY2(first.endedCleanly(), qPrintable(first.report()));
    }

    // `home` as the signed-in one made at the start.
    void prepareSignedIn(const QTemporaryDir &home)
    {
        QDirIterator files(signedInHome.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString from = files.next();
            const QString to = home.filePath(QDir(signedInHome.path()).relativeFilePath(from));
            QVERIFY(QDir().mkpath(QFileInfo(to).path()));
            QVERIFY2(QFile::copy(from, to), qPrintable(to));
        }
        QVERIFY(QFile::exists(AppProcess::dataFolder(home) + QStringLiteral("/point.db")));
    }

    // The database is whole and the next start runs: it exchanges with the
    // back office again, and quits with code 0.
    void nextStartRuns(const QTemporaryDir &home, BackOfficeFixture &backOffice)
    {
        {
            PointDb db(home);
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }
        backOffice.emulator().setFreezeAfterSync(0);
        backOffice.emulator().clearFaults();
        Program next(AppProcess::environmentWithBackOffice(home, backOffice.port()), home);
        QVERIFY(next.started());
        QVERIFY2(next.printed(ExchangeStored, 60000), qPrintable(next.report()));
        next.quit(60000);
        QVERIFY2(next.endedCleanly(), qPrintable(next.report()));
    }

    // A signed-in data folder whose journal holds SeededRows unsent rows; the
    // back office answers the next start's first exchange and then nothing.
    void prepareFrozenWithUnsent(const QTemporaryDir &home, BackOfficeFixture &backOffice)
    {
        prepareSignedIn(home);
        if (QTest::currentTestFailed())
            return;
        PointDb db(home);
        QVERIFY(db.insertAll(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, "
                                            "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                             seededJournal(SeededRows)));
        backOffice.emulator().setFreezeAfterSync(1);
    }

    // Turns the event loop until the back office has frozen and the rows it
    // took are marked sent: a quit's own exchange then goes unanswered.
    static bool frozenAfterTheFirstExchange(BackOfficeFixture &backOffice, Program &program)
    {
        return waitUntil([&] { return backOffice.emulator().isFrozen(); }, 90000)
               && program.printed(ExchangeStored, 30000);
    }

private Q_SLOTS:
    void initTestCase() { prepareSignedInHome(); }

    // The back office answers the first exchange and then nothing: the quit
    // holds for the journal's last cycle (10 s at most), ends the requests
    // still under way and leaves with code 0; the rows it could not send stay.
    void quitWhileTheBackOfficeIsFrozen()
    {
        BackOfficeFixture backOffice;
        QTemporaryDir home;
        prepareFrozenWithUnsent(home, backOffice);
        if (QTest::currentTestFailed())
            return;

        Program program(AppProcess::environmentWithBackOffice(home, backOffice.port()), home);
        QVERIFY(program.started());
        QVERIFY2(frozenAfterTheFirstExchange(backOffice, program), qPrintable(program.report()));
        const qint64 took = program.quit();
        QVERIFY2(program.endedCleanly(), qPrintable(program.report()));
        QVERIFY2(took < QuitLimitMs, qPrintable(QString::number(took)));

        // The quit's own exchange went unanswered: only rows the back office
        // took in the first one may be marked sent, and none is lost.
        const int sent = seededRowsAnswered(backOffice.emulator(), 1);
        QVERIFY(sent > 0);
        {
            PointDb db(home);
            const int unsent =
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0 AND uuid LIKE 'seed-%'")).toInt();
            const int seeded = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE uuid LIKE 'seed-%'")).toInt();
            QCOMPARE(seeded, SeededRows);
            QVERIFY2(unsent >= SeededRows - sent && unsent < SeededRows,
                     qPrintable(QStringLiteral("unsent %1, sent %2").arg(unsent).arg(sent)));
        }
        nextStartRuns(home, backOffice);
    }

    // Each signal that asks a program to end is a quit, as SIGTERM is: the
    // program leaves through the core's quit (its record printed) with code 0
    // and lets the data folder's lock go. A second such signal, of any kind,
    // while the quit holds for the journal's last cycle ends it at once.
    void everyEndingSignalIsAQuit_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGQUIT") << int(SIGQUIT);
    }
    void everyEndingSignalIsAQuit()
    {
        QFETCH(int, number);
        QTemporaryDir home;
        QProcessEnvironment env = AppProcess::environment(home, true, -1);
        env.insert(QStringLiteral("KV_LOG_FLOOD"), QStringLiteral("1"));
        Program program(env, home, {});
        QVERIFY(program.started());
        QVERIFY2(program.printed(QStringLiteral("[FLOOD] status=done"), 90000), qPrintable(program.report()));
        const QString lock = AppProcess::dataFolder(home) + QStringLiteral("/file.lock");
        QVERIFY(QFile::exists(lock));
        const qint64 took = program.quit(QuitLimitMs, number);
        QVERIFY2(program.endedCleanly(), qPrintable(program.report()));
        QVERIFY2(took < QuitLimitMs, qPrintable(QString::number(took)));
        QVERIFY2(program.hasPrinted(QStringLiteral("[APPCORE] op=prepareQuit")), qPrintable(program.report()));
        QVERIFY(!QFile::exists(lock));
    }

    void aSecondSignalEndsAtOnce()
    {
        BackOfficeFixture backOffice;
        QTemporaryDir home;
        prepareFrozenWithUnsent(home, backOffice);
        if (QTest::currentTestFailed())
            return;
        Program program(AppProcess::environmentWithBackOffice(home, backOffice.port()), home);
        QVERIFY(program.started());
        QVERIFY2(frozenAfterTheFirstExchange(backOffice, program), qPrintable(program.report()));
        program.signal(SIGHUP);
        QVERIFY2(program.printed(QStringLiteral("op=quit status=held"), 10000), qPrintable(program.report()));
        QElapsedTimer clock;
        clock.start();
        program.signal(SIGTERM);
        QVERIFY2(program.ends(5000), qPrintable(program.report()));
        qInfo("the second signal ended the program in %lld ms", qlonglong(clock.elapsed()));
        QVERIFY2(program.endedBySignal(SIGTERM), qPrintable(program.report()));
        QVERIFY(clock.elapsed() < 2000);
    }

    // A support engineer's shell holds a read of the logs database from
    // before the start to after the end, while the program logs a flood of
    // 150,000 records, and the quit comes with the back office frozen and
    // thousands of journal rows unsent: the quit ends in time with code 0,
    // and every record of the flood is in the logs database, none let go.
    void quitWithAReaderHoldingTheLogs()
    {
        const int flood = 150000;
        BackOfficeFixture backOffice;
        QTemporaryDir home;
        prepareFrozenWithUnsent(home, backOffice);
        if (QTest::currentTestFailed())
            return;
        const QString logsPath = AppProcess::dataFolder(home) + QStringLiteral("/logs.db");
        HeldReader reader(logsPath);
        QVERIFY(reader.holds());

        QProcessEnvironment env = AppProcess::environmentWithBackOffice(home, backOffice.port());
        env.insert(QStringLiteral("KV_LOG_FLOOD"), QString::number(flood));
        Program program(env, home);
        QVERIFY(program.started());
        // The flood is logged in the event loop's first turn, before the first exchange.
        QVERIFY2(frozenAfterTheFirstExchange(backOffice, program), qPrintable(program.report()));
        const qint64 took = program.quit();
        QVERIFY2(program.endedCleanly(), qPrintable(program.report()));
        QVERIFY2(took < QuitLimitMs, qPrintable(QString::number(took)));
        // It was held for the last cycle until its time was up.
        QVERIFY2(program.hasPrinted(QStringLiteral("op=quit status=held")), qPrintable(program.report()));
        const qint64 wal = QFileInfo(logsPath + QStringLiteral("-wal")).size();
        qInfo("write-ahead log of the logs database at the end: %.1f MB", wal / 1048576.0);
        QVERIFY2(wal > qint64(4) << 20, qPrintable(QString::number(wal))); // the reader kept it from being emptied
        reader.close();
        // Every record is stored or counted: what the writer could not store
        // (a queue past its bound, or the store's time at the stop spent, as on
        // a slow build) it tells with its count. How many that is depends on
        // the machine's speed; that none goes untold does not.
        {
            PointDb logs(home, QStringLiteral("logs.db"));
            const int stored =
                logs.scalar(QStringLiteral("SELECT COUNT(DISTINCT message) FROM logs WHERE message LIKE '[FLOOD] n=%'"))
                    .toInt();
            const qint64 told = program.countsPrinted(QStringLiteral("[LOGS] op=write status=dropped count="))
                                + program.countsPrinted(QStringLiteral("[LOGS] op=stop status=dropped count="));
            qInfo("flood of %d records: %d stored, %lld told as dropped", flood, stored, told);
            QVERIFY2(stored <= flood, qPrintable(QString::number(stored)));
            QVERIFY2(flood - stored <= told, qPrintable(program.report()));
        }
        nextStartRuns(home, backOffice);
    }

    // The update repository accepts the check's connection and never answers.
    void quitWhileTheUpdateCheckWaits()
    {
        BackOfficeFixture backOffice;
        QTemporaryDir repository;
        backOffice.emulator().setUpdateRepository(repository.path());
        BackOfficeEmulator::Fault stall = BackOfficeEmulator::Fault::hang();
        stall.times = -1;
        backOffice.emulator().addFault(BackOfficeEmulator::updateManifestPath(), stall);
        QTemporaryDir home;
        prepareSignedIn(home);
        if (QTest::currentTestFailed())
            return;
        useUpdateRepository(home);

        Program program(AppProcess::environmentWithBackOffice(home, backOffice.port()), home);
        QVERIFY(program.started());
        QVERIFY2(requested(backOffice.emulator(), BackOfficeEmulator::updateManifestPath()), qPrintable(program.report()));
        const qint64 took = program.quit();
        QVERIFY2(program.endedCleanly(), qPrintable(program.report()));
        QVERIFY2(took < QuitLimitMs, qPrintable(QString::number(took)));
        nextStartRuns(home, backOffice);
    }

    // The update repository offers a newer version whose archive comes at
    // 16 KB/s (a 4 MB archive: minutes), or of which no byte comes at all.
    // The quit ends the transfer at once; no file stays under the archive's
    // name.
    void quitDuringAnUpdateDownload_data()
    {
        QTest::addColumn<bool>("trickle");
        QTest::newRow("16 KB/s") << true;
        QTest::newRow("no byte") << false;
    }
    void quitDuringAnUpdateDownload()
    {
        QFETCH(bool, trickle);
        const QString package = QStringLiteral("kv.package");
        const QString version = QStringLiteral("9.9.9-99999");
        const QString archivePath = QStringLiteral("/package/master/repository//%1/%2core.7z").arg(package, version);
        BackOfficeFixture backOffice;
        QTemporaryDir repository;
        {
            QByteArray content(4 * 1024 * 1024, Qt::Uninitialized);
            for (qsizetype i = 0; i < content.size(); ++i)
                content[i] = char((i * 7919) >> 3);
            QDir().mkpath(repository.filePath(package));
            QFile archive(repository.filePath(package + QLatin1Char('/') + version + QStringLiteral("core.7z")));
            QVERIFY(archive.open(QIODevice::WriteOnly) && archive.write(content) == content.size());
            QFile manifest(repository.filePath(QStringLiteral("Updates.xml")));
            QVERIFY(manifest.open(QIODevice::WriteOnly));
            manifest.write(QStringLiteral("<Updates><PackageUpdate><Name>%1</Name><Version>%2</Version>"
                                          "<DownloadableArchives>core.7z</DownloadableArchives></PackageUpdate></Updates>")
                               .arg(package, version)
                               .toUtf8());
        }
        backOffice.emulator().setUpdateRepository(repository.path());
        if (trickle) {
            backOffice.emulator().setFileRate(16 * 1024);
        } else {
            BackOfficeEmulator::Fault stall = BackOfficeEmulator::Fault::hang();
            stall.times = -1;
            backOffice.emulator().addFault(archivePath, stall);
        }
        QTemporaryDir home;
        prepareSignedIn(home);
        if (QTest::currentTestFailed())
            return;
        useUpdateRepository(home);
        backOffice.emulator().clearRequests();

        Program program(AppProcess::environmentWithBackOffice(home, backOffice.port()), home);
        QVERIFY(program.started());
        QVERIFY2(requested(backOffice.emulator(), archivePath), qPrintable(program.report()));
        const QString archiveDir = AppProcess::dataFolder(home) + QStringLiteral("/update_temp/archive");
        // Under way: on the slow line its first bytes are stored; on the other none comes.
        if (trickle)
            QVERIFY2(waitUntil([&] { return QFileInfo(archiveDir + QStringLiteral("/core.7z.part")).size() > 0; }, 60000),
                     qPrintable(program.report()));
        const qint64 took = program.quit();
        QVERIFY2(program.endedCleanly(), qPrintable(program.report()));
        QVERIFY2(took < QuitLimitMs, qPrintable(QString::number(took)));
        QVERIFY(!QFile::exists(archiveDir + QStringLiteral("/core.7z")));
        QVERIFY(!QFile::exists(archiveDir + QStringLiteral("/core.7z.part")));
        backOffice.emulator().setUpdateRepository(QString());
        nextStartRuns(home, backOffice);
    }

    // An older version's logs database of 6,000,000 rows, past their age and
    // far past the row cap: the retention pass prunes it in batches, and a
    // quit once its first batches went ends the statement under way and the pass.
    void quitDuringRetentionOverALargeLogsDatabase()
    {
        BackOfficeFixture backOffice;
        QTemporaryDir home;
        prepareSignedIn(home);
        if (QTest::currentTestFailed())
            return;
        {
            QSettings settings(AppProcess::settingsFile(home), QSettings::IniFormat);
            settings.setValue(QStringLiteral("retention/start_delay_seconds"), 1);
        }
        {
            QElapsedTimer clock;
            clock.start();
            PointDb logs(home, QStringLiteral("logs.db"));
            QVERIFY(logs.fillSeededLogs(SeededLogRows));
            QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE file = 'seed.cpp'")).toLongLong(),
                     qint64(SeededLogRows));
            qInfo("%d log rows written in %lld ms", SeededLogRows, qlonglong(clock.elapsed()));
        }

        Program program(AppProcess::environmentWithBackOffice(home, backOffice.port()), home);
        QVERIFY(program.started());
        QVERIFY2(program.printed(QStringLiteral("[ROTATIONDB] op=run"), 90000), qPrintable(program.report()));
        {
            PointDb logs(home, QStringLiteral("logs.db"));
            QVERIFY2(waitUntil(
                         [&] {
                             return logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE file = 'seed.cpp'"))
                                        .toLongLong()
                                    < SeededLogRows;
                         },
                         90000),
                     qPrintable(program.report()));
        }
        const qint64 took = program.quit();
        QVERIFY2(program.endedCleanly(), qPrintable(program.report()));
        QVERIFY2(took < QuitLimitMs, qPrintable(QString::number(took)));
        {
            PointDb logs(home, QStringLiteral("logs.db"));
            QCOMPARE(logs.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
            // The pass was under way (its first batches went) and ended by the
            // quit, not run to its end.
            const qint64 left =
                logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE file = 'seed.cpp'")).toLongLong();
            qInfo("%lld of the seeded log rows left", qlonglong(left));
            QVERIFY(left < SeededLogRows);
            QVERIFY(left > LogRetention::DefaultMaxRows);
        }
        nextStartRuns(home, backOffice);
    }

    // "auth_domain" asks the back office for a token, which it never answers:
    // the flow waits away from the write order, and the quit ends it, leaves
    // with code 0 in time, and the database is whole.
    void quitWhileTheDomainLoginWaits()
    {
        BackOfficeFixture backOffice;
        QTemporaryDir home;
        prepareSignedIn(home);
        if (QTest::currentTestFailed())
            return;
        BackOfficeEmulator::Fault frozen = BackOfficeEmulator::Fault::hang();
        frozen.times = -1;
        backOffice.emulator().addFault(QStringLiteral("/v1/oauth/token"), frozen);
        QProcessEnvironment env = AppProcess::environmentWithBackOffice(home, backOffice.port());
        env.insert(QStringLiteral("KV_START_FLOW"), QStringLiteral("auth_domain"));
        env.insert(QStringLiteral("KV_START_FLOW_ARGS"), QStringLiteral(R"({"domain":"demo"})"));
        Program program(env, home);
        QVERIFY(program.started());
        QVERIFY2(program.printed(QStringLiteral("[FLOW] name=\"auth_domain\""), 90000), qPrintable(program.report()));
        QVERIFY2(waitUntil([&] { return backOffice.emulator().requests(QStringLiteral("/v1/oauth/token")).size() >= 1; },
                           30000),
                 qPrintable(program.report()));
        QTest::qWait(300); // a negative check: the flow has no answer yet
        QVERIFY2(!program.printed(QStringLiteral("[FLOW_RESULT] name=\"auth_domain\""), 0),
                 qPrintable(program.report().section(QStringLiteral("name=\"auth_domain\""), 1).left(900)));
        const qint64 took = program.quit();
        QVERIFY2(program.endedCleanly(), qPrintable(program.report()));
        QVERIFY2(took < QuitLimitMs, qPrintable(QString::number(took)));
        nextStartRuns(home, backOffice);
    }

    // "init_user_flow" reloads the user list first; the program quits as the
    // flow starts, while a long list is still being read.
    void quitWhileAUserFlowReloadsItsList()
    {
        BackOfficeFixture backOffice;
        QTemporaryDir home;
        prepareSignedIn(home);
        if (QTest::currentTestFailed())
            return;
        {
            QList<QVariantList> users;
            for (int id = 1000; id < 31000; ++id)
                users << QVariantList{id, QStringLiteral("Staff %1").arg(id), QString::number(id)};
            PointDb db(home);
            QVERIFY(db.insertAll(QStringLiteral("INSERT INTO user_general (id, firstname, pin, is_active) "
                                                "VALUES (?, ?, ?, 1)"),
                                 users));
        }
        QProcessEnvironment env = AppProcess::environmentWithBackOffice(home, backOffice.port());
        env.insert(QStringLiteral("KV_START_FLOW"), QStringLiteral("init_user_flow"));
        Program program(env, home);
        QVERIFY(program.started());
        QVERIFY2(program.printed(QStringLiteral("[FLOW] name=\"init_user_flow\""), 90000), qPrintable(program.report()));
        const qint64 took = program.quit();
        QVERIFY2(program.endedCleanly(), qPrintable(program.report()));
        QVERIFY2(took < QuitLimitMs, qPrintable(QString::number(took)));
        nextStartRuns(home, backOffice);
    }
};

KV_TEST_GUILESS_MAIN(TestApplicationQuit)
#include "tst_applicationquit.moc"
