#include "dbservice.h"

#include "services/db/queryindexes.h"
#include "shared/appexception.h"
#include "shared/criticalmessage.h"
#include "shared/dbpaths.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/logmessage.h"
#include "shared/privatefiles.h"
#include "shared/threadconnectionregistry.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace {

void defaultNotifier(const QString &title, const QString &text)
{
    showCriticalMessage(title, text);
}

DBService::FailureNotifier &notifier()
{
    static DBService::FailureNotifier current = defaultNotifier;
    return current;
}

} // namespace

DBService::DBService(QObject *parent)
    : DBService(pointDbPath(), createMigrations(), createCumulativeMigration(), parent)
{
}

DBService::DBService(const QString &name, QObject *parent)
    : DBService(appDataDir() + QStringLiteral("/%1.db").arg(name), createMigrations(),
                createCumulativeMigration(), parent)
{
}

DBService::DBService(const QString &path, MigrationList migrations,
                     std::unique_ptr<IMigration> cumulative, QObject *parent)
    : IService(parent), m_migrations(std::move(migrations)), m_cumulative(std::move(cumulative)),
      m_path(path)
{
    open();
}

DBService::~DBService() = default;

DBService::FailureNotifier DBService::setFailureNotifier(FailureNotifier replacement)
{
    FailureNotifier previous = notifier();
    notifier() = replacement ? std::move(replacement) : FailureNotifier(defaultNotifier);
    return previous;
}

void DBService::open()
{
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    m_db.setHostName(QStringLiteral("korvantis"));
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    ThreadConnectionRegistry::instance()->setMainDatabase(m_db);
    PrivateFiles::prepareDatabase(m_path);
    m_db.open();
    DbTuning::applyPragmas(m_db);
}

// The names recorded in `migrations`, in row order; none when the table does
// not exist yet. False when the record exists but cannot be read (a lock held
// past the busy time-out, a damaged file): taking that for an empty database
// would record every step over an older schema.
bool DBService::readRecorded(QStringList &names)
{
    names.clear();
    QSqlQuery exists(m_db);
    exists.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'migrations'"));
    const bool hasTable = exists.next();
    QSqlQuery query(m_db);
    if (query.exec(QStringLiteral("SELECT * FROM migrations"))) {
        while (query.next())
            names << query.value(QStringLiteral("name")).toString();
        return true;
    }
    return !hasTable && !exists.lastError().isValid();
}

// Each recorded row stands for one step: two steps that share a name both
// count as applied only when the name is recorded twice.
bool DBService::isApplied(std::size_t step, const QStringList &recorded) const
{
    const QString name = m_migrations.at(step)->name();
    qsizetype earlier = 0;
    for (std::size_t i = 0; i < step; ++i)
        earlier += m_migrations.at(i)->name() == name;
    return recorded.count(name) > earlier;
}

// What is recorded is read outside any transaction only to see what may be
// left to do; each piece of work reads it again inside its own immediate
// transaction, so that another process migrating the same file at the same
// time never makes a step run or be recorded twice.
void DBService::run()
{
    QStringList recorded;
    if (!readRecorded(recorded))
        fail(QStringLiteral("migrations"));
    if (recorded.isEmpty()) {
        createFresh();
        if (!readRecorded(recorded))
            fail(QStringLiteral("migrations"));
    }
    for (std::size_t step = 0; step < m_migrations.size(); ++step) {
        if (!isApplied(step, recorded))
            applyStep(step);
    }
    QueryIndexes::ensure(m_db);
}

// The whole current schema and the record of every step, in one transaction,
// unless another process has recorded steps meanwhile.
void DBService::createFresh()
{
    QStringList names;
    for (const std::unique_ptr<IMigration> &migration : m_migrations)
        names << migration->name();
    const bool done = inTransaction([&] {
        QStringList recorded;
        if (!readRecorded(recorded))
            return false;
        return !recorded.isEmpty() || (m_cumulative->up(m_db) && record(names));
    });
    if (!done)
        fail(m_cumulative->name());
}

// One step and the row that records it form one transaction: a step that fails
// or is interrupted leaves the database as it was and runs again next time; a
// step another process has recorded meanwhile is not run again.
void DBService::applyStep(std::size_t step)
{
    IMigration &migration = *m_migrations.at(step);
    bool ran = false;
    const bool done = inTransaction([&] {
        QStringList recorded;
        if (!readRecorded(recorded))
            return false;
        if (isApplied(step, recorded))
            return true;
        ran = true;
        return migration.up(m_db) && record({migration.name()});
    });
    if (!done)
        fail(migration.name());
    if (ran)
        KV_LOG(LogInfo, "DBService::run", "[DB] op=migrate status=ok name=" << migration.name());
}

// Runs `work` inside an immediate transaction of the service's connection
// (waiting while another process writes): committed when the work succeeds,
// rolled back when it fails or throws. A transaction that cannot begin runs
// nothing, so no step is ever applied outside one.
bool DBService::inTransaction(const std::function<bool()> &work)
{
    if (DbTuning::beginImmediateWaiting(m_db).isValid())
        return false;
    bool done = false;
    try {
        done = work() && m_db.commit();
    } catch (const AppException &e) {
        // A step that throws (a failed statement) fails like one that returns false.
        KV_LOG(LogWarning, "DBService::run",
               "[DB] op=migrate status=error msg=" << e.text() << " desc=" << e.description());
    }
    if (!done)
        m_db.rollback();
    return done;
}

// Records the names as applied, with one statement.
bool DBService::record(const QStringList &names)
{
    if (names.isEmpty())
        return true;
    QStringList tuples(names.size(), QStringLiteral("(?)"));
    QSqlQuery insert(m_db);
    if (insert.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES ") + tuples.join(QStringLiteral(", ")))) {
        for (const QString &name : names)
            insert.addBindValue(name);
        if (insert.exec())
            return true;
    }
    KV_LOG(LogWarning, "DBService::run",
           "[DB] op=record status=error err=" << insert.lastError().text().trimmed());
    return false;
}

void DBService::fail(const QString &migrationName)
{
    KV_LOG(LogCritical, "DBService::run", "[DB] op=migrate status=error name=" << migrationName);
    const QString title = QCoreApplication::translate("DBService", "Ошибка");
    const QString text = QCoreApplication::translate(
                             "DBService", "Неудалось привести базу данных в актуальное состояние. Миграция %1")
                             .arg(migrationName);
    notifier()(title, text);
    throw AppException();
}

void DBService::dropSchema()
{
    m_cumulative->down(m_db);
}
