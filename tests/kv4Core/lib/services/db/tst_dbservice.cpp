#include "olderschema.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "services/db/migrations/migrationsql.h"
#include "shared/appexception.h"
#include "shared/dbexception.h"
#include "shared/threadconnectionregistry.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

// Every call of up() and down() of the test steps, in order.
QStringList calls;
// Every failure shown to the user: title, then text.
QList<QStringList> notices;

// A step that runs its statements; a failing one runs them and then reports failure.
class StepMigration : public IMigration
{
public:
    enum Outcome { Succeeds, Fails, Throws };
    StepMigration(QString name, QStringList statements, Outcome outcome = Succeeds)
        : m_name(std::move(name)), m_statements(std::move(statements)), m_outcome(outcome) {}

    QString name() const override { return m_name; }
    bool up(const QSqlDatabase &db) override
    {
        calls << QStringLiteral("up:") + m_name;
        const bool ran = execStatements(db, m_statements, m_name);
        if (m_outcome == Throws)
            throw DBException(QSqlError(QStringLiteral("drv"), QStringLiteral("db"), QSqlError::StatementError));
        return ran && m_outcome == Succeeds;
    }
    bool down(const QSqlDatabase &) override
    {
        calls << QStringLiteral("down:") + m_name;
        return true;
    }

private:
    QString m_name;
    QStringList m_statements;
    Outcome m_outcome;
};

// The whole schema at once: the `migrations` table (optionally refusing a
// name) and one table of its own.
class TestCumulative : public IMigration
{
public:
    explicit TestCumulative(QString refusedName = QStringLiteral("-")) : m_refused(std::move(refusedName)) {}
    QString name() const override { return QStringLiteral("CumulativeMigration"); }
    bool up(const QSqlDatabase &db) override
    {
        calls << QStringLiteral("up:CumulativeMigration");
        return execStatements(db,
                              {QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY "
                                              "AUTOINCREMENT, name TEXT NOT NULL CHECK (name <> '%1'))")
                                   .arg(m_refused),
                               QStringLiteral("CREATE TABLE IF NOT EXISTS whole (x INTEGER)")},
                              name());
    }
    bool down(const QSqlDatabase &db) override
    {
        calls << QStringLiteral("down:CumulativeMigration");
        return execStatements(db, {QStringLiteral("DROP TABLE IF EXISTS migrations"),
                                   QStringLiteral("DROP TABLE IF EXISTS whole")},
                              name());
    }

private:
    QString m_refused;
};

// Steps named by `names`; step i creates table step_i. The step named
// `failing` fails (or throws) after creating its table.
MigrationList steps(const QStringList &names, const QString &failing = {},
                    StepMigration::Outcome failure = StepMigration::Fails)
{
    MigrationList list;
    for (int i = 0; i < names.size(); ++i) {
        list.push_back(std::make_unique<StepMigration>(
            names.at(i), QStringList{QStringLiteral("CREATE TABLE step_%1 (x INTEGER)").arg(i)},
            names.at(i) == failing ? failure : StepMigration::Succeeds));
    }
    return list;
}

QStringList recorded(TestDatabase &db)
{
    QStringList names;
    QSqlQuery query(db.service().database());
    if (query.exec(QStringLiteral("SELECT name FROM migrations ORDER BY id"))) {
        while (query.next())
            names << query.value(0).toString();
    }
    return names;
}

bool hasTable(TestDatabase &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
        .toBool();
}

// Runs the service; true when it threw AppException.
bool runFails(TestDatabase &db)
{
    try {
        db.service().run();
    } catch (const AppException &) {
        return true;
    }
    return false;
}

const char migrateVariable[] = "KV_TEST_MIGRATE_PATH";

// Run as a child process: say "ready", wait for a line on standard input so
// that both children start together, then migrate the file with the
// application's own steps. Exit code 0 when the run succeeded.
[[noreturn]] void migrateAsChild(const QString &path)
{
    std::printf("ready\n");
    std::fflush(stdout);
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
    }
    int code = 0;
    try {
        DBService service(path, createMigrations(), createCumulativeMigration());
        service.run();
    } catch (const AppException &) {
        code = 1;
    }
    std::exit(code);
}

// The names recorded in the file, sorted.
QStringList recordedIn(const QString &path)
{
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT name FROM migrations"))) {
            while (query.next())
                names << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    names.sort();
    return names;
}

const QString failureText = QStringLiteral("Неудалось привести базу данных в актуальное состояние. Миграция %1");

} // namespace

class TestDBService : public QObject
{
    Q_OBJECT
public:
    TestDBService()
    {
        if (qEnvironmentVariableIsSet(migrateVariable))
            migrateAsChild(qEnvironmentVariable(migrateVariable));
    }

private Q_SLOTS:
    void initTestCase()
    {
        DBService::setFailureNotifier([](const QString &title, const QString &text) { notices << QStringList{title, text}; });
    }
    void init()
    {
        calls.clear();
        notices.clear();
    }

    // The default connection is opened the way every thread reopens it.
    void opensPointDatabase()
    {
        TestDatabase db;
        const QSqlDatabase conn = db.service().database();
        QCOMPARE(conn.connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
        QVERIFY(conn.isOpen());
        QCOMPARE(conn.hostName(), QStringLiteral("korvantis"));
        QCOMPARE(conn.databaseName(), db.path());
        QCOMPARE(conn.connectOptions(), QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        const ThreadConnectionRegistry::Settings main = ThreadConnectionRegistry::instance()->mainSettings();
        QCOMPARE(main.databaseName, db.path());
        QCOMPARE(main.hostName, QStringLiteral("korvantis"));
        QCOMPARE(main.connectOptions, QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")), QVariant("wal"));
    }

    void namedDatabaseInDataFolder()
    {
        QTemporaryDir home;
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        {
            DBService service(QStringLiteral("other"));
            QCOMPARE(service.path(),
                     QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/other.db"));
            QVERIFY(service.path().startsWith(home.path()));
            QVERIFY(service.database().isOpen());
        }
        qputenv("XDG_DATA_HOME", previous);
    }

    // An empty database: the whole schema and every name, nothing step by step.
    void freshDatabaseTakesCumulativePath_data()
    {
        QTest::addColumn<bool>("emptyMigrationsTable");
        QTest::newRow("no migrations table") << false;
        QTest::newRow("empty migrations table") << true;
    }
    void freshDatabaseTakesCumulativePath()
    {
        QFETCH(bool, emptyMigrationsTable);
        const QStringList names = {"A", "Dup", "B", "Dup"};
        TestDatabase db(steps(names), std::make_unique<TestCumulative>());
        if (emptyMigrationsTable)
            db.scalar(QStringLiteral("CREATE TABLE migrations (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL)"));
        db.migrate();
        QCOMPARE(calls, QStringList{"up:CumulativeMigration"});
        QCOMPARE(recorded(db), names);
        QVERIFY(hasTable(db, QStringLiteral("whole")));
        QVERIFY(!hasTable(db, QStringLiteral("step_0")));
        QVERIFY(notices.isEmpty());
    }

    // The schema and the names are one transaction: when the names cannot be
    // recorded, the schema is not left behind either.
    void cumulativePathIsAllOrNothing()
    {
        TestDatabase db(steps({"A", "Refused"}), std::make_unique<TestCumulative>(QStringLiteral("Refused")));
        QVERIFY(runFails(db));
        QCOMPARE(notices, QList<QStringList>({{"Ошибка", failureText.arg("CumulativeMigration")}}));
        QVERIFY(!hasTable(db, QStringLiteral("whole")));
        QVERIFY(!hasTable(db, QStringLiteral("migrations")));
    }

    void allRecordedRunsNothing()
    {
        const QStringList names = {"A", "Dup", "B", "Dup"};
        TestDatabase db(steps(names), std::make_unique<TestCumulative>());
        db.migrate();
        calls.clear();
        db.reopen(steps(names), std::make_unique<TestCumulative>());
        db.migrate();
        QVERIFY(calls.isEmpty());
        QCOMPARE(recorded(db), names);
    }

    // Only the steps not recorded run, in list order. A recorded row counts for
    // one step: a later step that shares an earlier step's name still runs once.
    void missingStepsRunInOrder()
    {
        TestDatabase db(steps({"A", "Dup"}), std::make_unique<TestCumulative>());
        db.migrate();
        calls.clear();
        db.reopen(steps({"A", "Dup", "C", "Dup", "D"}), std::make_unique<TestCumulative>());
        db.migrate();
        QCOMPARE(calls, QStringList({"up:C", "up:Dup", "up:D"}));
        QCOMPARE(recorded(db), QStringList({"A", "Dup", "C", "Dup", "D"}));
        QVERIFY(hasTable(db, QStringLiteral("step_2")));
        QVERIFY(hasTable(db, QStringLiteral("step_3")));
        QVERIFY(hasTable(db, QStringLiteral("step_4")));
    }

    // A failing step is shown, thrown, and taken back with its record; steps of
    // the same run before it stay applied; the next start retries it.
    void failingStepIsRetriedNextTime_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("returns false") << int(StepMigration::Fails);
        QTest::newRow("throws") << int(StepMigration::Throws);
    }
    void failingStepIsRetriedNextTime()
    {
        QFETCH(int, failure);
        TestDatabase db(steps({"A"}), std::make_unique<TestCumulative>());
        db.migrate();
        calls.clear();
        db.reopen(steps({"A", "B", "C", "D"}, QStringLiteral("C"), StepMigration::Outcome(failure)),
                  std::make_unique<TestCumulative>());
        QVERIFY(runFails(db));
        QCOMPARE(calls, QStringList({"up:B", "up:C"}));
        QCOMPARE(notices, QList<QStringList>({{"Ошибка", failureText.arg("C")}}));
        QCOMPARE(recorded(db), QStringList({"A", "B"}));
        QVERIFY(hasTable(db, QStringLiteral("step_1")));
        QVERIFY(!hasTable(db, QStringLiteral("step_2")));

        calls.clear();
        db.reopen(steps({"A", "B", "C", "D"}), std::make_unique<TestCumulative>());
        db.migrate();
        QCOMPARE(calls, QStringList({"up:C", "up:D"}));
        QCOMPARE(recorded(db), QStringList({"A", "B", "C", "D"}));
        QVERIFY(hasTable(db, QStringLiteral("step_2")));
    }

    // Two processes started together on one file, fresh or recorded up to an
    // older step: both succeed, and every step of the list is recorded once
    // (a name shared by two steps twice), never once per process.
    void twoProcessesMigrateOneFile_data()
    {
        QTest::addColumn<int>("olderSteps");
        QTest::newRow("fresh file") << 0;
        QTest::newRow("older database") << 20;
    }
    void twoProcessesMigrateOneFile()
    {
        QFETCH(int, olderSteps);
        QStringList expected;
        for (const std::unique_ptr<IMigration> &migration : createMigrations())
            expected << migration->name();
        expected.sort();
        for (int round = 0; round < 4; ++round) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("point.db"));
            if (olderSteps > 0) {
                DBService older(path, OlderSchema::firstSteps(olderSteps), std::make_unique<OlderSchema>(olderSteps));
                older.run();
            }
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QLatin1String(migrateVariable), path);
            std::vector<std::unique_ptr<QProcess>> children;
            for (int i = 0; i < 2; ++i) {
                children.push_back(std::make_unique<QProcess>());
                children.back()->setProcessEnvironment(env);
                children.back()->start(QCoreApplication::applicationFilePath(), {});
                QVERIFY(children.back()->waitForReadyRead(30000));
                QCOMPARE(children.back()->readLine().trimmed(), QByteArray("ready"));
            }
            for (const auto &child : children)
                child->write("\n");
            for (const auto &child : children) {
                QVERIFY(child->waitForFinished(60000));
                QCOMPARE(child->exitStatus(), QProcess::NormalExit);
                QCOMPARE(child->exitCode(), 0);
            }
            QCOMPARE(recordedIn(path), expected);
        }
    }

    void dropSchemaThenRunRebuilds()
    {
        const QStringList names = {"A", "B"};
        TestDatabase db(steps(names), std::make_unique<TestCumulative>());
        db.migrate();
        db.scalar(QStringLiteral("INSERT INTO whole VALUES (1)"));
        calls.clear();
        db.service().dropSchema();
        QCOMPARE(calls, QStringList{"down:CumulativeMigration"});
        QVERIFY(!hasTable(db, QStringLiteral("migrations")));
        db.migrate();
        QCOMPARE(calls, QStringList({"down:CumulativeMigration", "up:CumulativeMigration"}));
        QCOMPARE(recorded(db), names);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM whole")), QVariant(0));
    }
};

KV_TEST_GUILESS_MAIN(TestDBService)
#include "tst_dbservice.moc"
