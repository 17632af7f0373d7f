#include "dbservice.h"

#include "shared/appexception.h"
#include "shared/dbpaths.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QApplication>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>

namespace {

void defaultNotifier(const QString &title, const QString &text)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
        box.exec();
        return;
    }
    KV_LOG(LogCritical, "DBService::run", "[DB] op=migrate status=error msg=" << text);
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
    m_db.open();
    DbTuning::applyPragmas(m_db);
}

QStringList DBService::recordedNames()
{
    QSqlQuery exists(m_db);
    exists.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'migrations'"));
    const bool hasTable = exists.next();
    QStringList names;
    QSqlQuery query(m_db);
    if (query.exec(QStringLiteral("SELECT * FROM migrations"))) {
        while (query.next())
            names << query.value(QStringLiteral("name")).toString();
    } else if (hasTable || exists.lastError().isValid()) {
        // The record of applied steps exists but cannot be read (a lock held past
        // the busy time-out, a damaged file): taking this for an empty database
        // would record every step over an older schema.
        fail(QStringLiteral("migrations"));
    }
    return names;
}

void DBService::run()
{
    QStringList recorded = recordedNames();
    if (recorded.isEmpty()) {
        createFresh();
        return;
    }
    // Each recorded row stands for one step: two steps that share a name both
    // count as applied only when the name is recorded twice.
    for (const std::unique_ptr<IMigration> &migration : m_migrations) {
        if (!recorded.removeOne(migration->name()))
            applyStep(*migration);
    }
}

// The whole current schema and the record of every step, in one transaction.
void DBService::createFresh()
{
    bool ok = m_db.transaction() && m_cumulative->up(m_db);
    if (ok && !m_migrations.empty()) {
        QStringList tuples;
        QVariantList names;
        for (const std::unique_ptr<IMigration> &migration : m_migrations) {
            tuples << QStringLiteral("(?)");
            names << migration->name();
        }
        QSqlQuery insert(m_db);
        ok = insert.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES ") + tuples.join(QStringLiteral(", ")));
        for (const QVariant &name : std::as_const(names))
            insert.addBindValue(name);
        ok = ok && insert.exec();
    }
    if (ok && m_db.commit())
        return;
    m_db.rollback();
    fail(m_cumulative->name());
}

// One step and the row that records it form one transaction: a step that fails
// or is interrupted leaves the database as it was and runs again next time.
void DBService::applyStep(IMigration &migration)
{
    bool ok = m_db.transaction() && migration.up(m_db);
    if (ok) {
        QSqlQuery insert(m_db);
        ok = insert.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES (?)"));
        insert.addBindValue(migration.name());
        ok = ok && insert.exec();
    }
    if (ok && m_db.commit()) {
        KV_LOG(LogInfo, "DBService::run", "[DB] op=migrate status=ok name=" << migration.name());
        return;
    }
    m_db.rollback();
    fail(migration.name());
}

void DBService::fail(const QString &migrationName)
{
    KV_LOG(LogCritical, "DBService::run",
           "[DB] op=migrate status=error name=" << migrationName << " err=" << m_db.lastError().text());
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
