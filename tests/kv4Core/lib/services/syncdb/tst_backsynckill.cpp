// A terminal killed with SIGKILL in the middle of its back-office cycles loses
// nothing and delivers nothing twice. The test re-executes itself as the
// terminal ("--terminal <phase> <folder> <port>"), against the emulator it runs.

#include "backofficefixture.h"
#include "childlogs.h"
#include "futurewait.h"
#include "waituntil.h"
#include "appcore/appcore.h"
#include "services/db/migrations/migrationlist.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <cstdio>

namespace {

constexpr int JournalRows = 100;
const QString SyncDb = QStringLiteral("/v2/sync-db");
const QStringList Orders{QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001"),
                         QStringLiteral("7d1c2b3a-0000-4000-8000-000000005002")};

int unsentRows()
{
    QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), false);
    return query.next() ? query.value(0).toInt() : -1;
}

// The terminal side. "prepare": the first synchronisation (downloading only),
// then the journal rows of many status changes. "send": cycles until the
// journal is sent. Exit code 0 when the phase finished.
int runPhase(AppCore &core, const QString &phase);

int runTerminal(const QString &phase, const QString &folder, quint16 port)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    AppCore core(QDir(folder).filePath(QStringLiteral("point.db")), createMigrations(), createCumulativeMigration());
    const int result = runPhase(core, phase);
    // The core's own pool work (the environment's reloads) ends before it goes.
    core.backSync()->stop();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return result;
}

int runPhase(AppCore &core, const QString &phase)
{
    KVAPI &api = *core.kvApi();
    api.setHttps(false);
    api.setHost(KVAPI::defaultHost());
    api.setVersion(QStringLiteral("1.0.3"), QStringLiteral("109"));
    api.setAppNames(QStringLiteral("pk"), QStringLiteral("package"));
    if (!failureText(api.requestToken(QString::fromLatin1(BackOfficeFixture::Domain),
                                      QString::fromLatin1(BackOfficeFixture::Terminal)))
             .isEmpty())
        return 2;
    BackSyncDBService &sync = *core.backSync();
    if (phase == QLatin1String("prepare")) {
        sync.sendEnabled = false;
        sync.forceSyncAndWait();
        if (unsentRows() != 0 || AsyncSQLQuery::execSync(QStringLiteral("SELECT 1 FROM `order`"), false).next() == false)
            return 3;
        QList<Sync> rows;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < JournalRows; ++i) {
            Sync row;
            row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            row.entity_uuid = Orders.at(i % 2);
            row.name = QStringLiteral("order");
            row.body = {{QStringLiteral("uuid"), row.entity_uuid},
                        {QStringLiteral("status"), QStringLiteral("s%1").arg(i)},
                        {QStringLiteral("updated_at"), now + i}};
            row.updated_by = 101;
            row.updated_at = now + i;
            rows << row;
        }
        awaitFuture(core.appEnv()->syncModel.insert(rows));
        sync.stop();
        return unsentRows() == JournalRows ? 0 : 4;
    }
    for (int cycle = 0; cycle < 100 && unsentRows() > 0; ++cycle)
        sync.forceSyncAndWait();
    sync.stop();
    return unsentRows() == 0 ? 0 : 5;
}

} // namespace

class TestBackSyncKill : public QObject
{
    Q_OBJECT
private:
    ChildLogs *m_logs = nullptr;
    int m_started = 0;

    QProcess *startTerminal(const QString &phase, const QString &folder, quint16 port)
    {
        auto *process = new QProcess(this);
        m_logs->capture(*process, QStringLiteral("terminal-%1-%2").arg(++m_started).arg(phase));
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--terminal"), phase, folder, QString::number(port)});
        return process;
    }

    bool finishes(QProcess *process)
    {
        const bool done = waitUntil([process] { return process->state() == QProcess::NotRunning; }, 60000);
        if (!done || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
            qWarning() << "terminal ended with" << process->exitStatus() << process->exitCode() << process->error();
            return false;
        }
        return true;
    }

private Q_SLOTS:
    // Terminals killed at different moments of their cycles (at the arrival of a
    // batch, while its answer is written, while the rows are marked); a fresh
    // process then finishes the exchange. Every journal row reaches the back
    // office exactly once and in order, and the database stays whole.
    void killedCyclesLoseNothingAndRepeatNothing()
    {
        QTemporaryDir dir;
        ChildLogs logs;
        m_logs = &logs;
        BackOfficeFixture office;
        BackOfficeEmulator &emulator = office.emulator();
        const QString record = dir.filePath(QStringLiteral("record.jsonl"));
        QVERIFY(emulator.setRecordFile(record));
        // Small batches: many cycles to kill.
        emulator.tenant().upsertRow(
            QStringLiteral("config"),
            {{QStringLiteral("key"), QStringLiteral("sync-config")},
             {QStringLiteral("value"),
              QStringLiteral(R"({"enabled":true,"http_sync_ms":60000,"http_sync_timeout_ms":30000,"rows_to_sent":4})")},
             {QStringLiteral("updated_at"), 1700000001}},
            1);

        QVERIFY(finishes(startTerminal(QStringLiteral("prepare"), dir.path(), office.port())));

        // Each answer is held a little, so that the kills fall before it, around
        // it and after it, while the terminal writes it and marks its rows.
        BackOfficeEmulator::Fault slow = BackOfficeEmulator::Fault::delay(100);
        slow.times = -1;
        emulator.addFault(SyncDb, slow);
        for (const int delayMs : {0, 60, 100, 104, 110, 130}) {
            QProcess *terminal = startTerminal(QStringLiteral("send"), dir.path(), office.port());
            const qsizetype before = emulator.requests(SyncDb).size();
            QVERIFY(waitUntil([&] { return emulator.requests(SyncDb).size() > before + 1; }, 30000));
            const qint64 pid = terminal->processId();
            QTimer::singleShot(delayMs, this, [pid] { ::kill(pid_t(pid), SIGKILL); });
            QVERIFY(waitUntil([terminal] { return terminal->state() == QProcess::NotRunning; }, 10000));
            QCOMPARE(terminal->exitStatus(), QProcess::CrashExit);
        }
        emulator.clearFaults();
        QVERIFY(finishes(startTerminal(QStringLiteral("send"), dir.path(), office.port())));

        // Each journal row once in the record, in journal order per order.
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QHash<QString, QStringList> statuses;
        int lines = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value("kind").toString() != QLatin1String("sync-db"))
                continue;
            ++lines;
            const QJsonObject fields = entry.value("fields").toObject();
            statuses[fields.value("uuid").toString()] << fields.value("status").toString();
        }
        QCOMPARE(lines, JournalRows);
        for (int order = 0; order < 2; ++order) {
            QStringList expected;
            for (int i = order; i < JournalRows; i += 2)
                expected << QStringLiteral("s%1").arg(i);
            QCOMPARE(statuses.value(Orders.at(order)), expected);
        }

        // The database is whole and the journal all sent.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(dir.filePath(QStringLiteral("point.db")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), SUM(is_sync) FROM sync")) && query.next());
            QCOMPARE(query.value(0).toInt(), JournalRows);
            QCOMPARE(query.value(1).toInt(), JournalRows);
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--terminal") == 0) {
        QCoreApplication app(argc, argv);
        return runTerminal(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           quint16(QString::fromLocal8Bit(argv[4]).toUInt()));
    }
    QCoreApplication app(argc, argv);
    TestBackSyncKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backsynckill.moc"
