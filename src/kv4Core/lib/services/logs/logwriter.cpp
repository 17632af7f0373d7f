#include "logwriter.h"

#include "services/logs/initlogmigration.h"
#include "shared/dbexception.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/threadconnectionregistry.h"

#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<IMigration>> logMigrations()
{
    std::vector<std::unique_ptr<IMigration>> list;
    list.push_back(std::make_unique<InitLogMigration>());
    return list;
}

DBException stepFailed(const QSqlDatabase &db, const QString &step)
{
    const QSqlError error = db.lastError();
    const QSqlError::ErrorType type = error.type() == QSqlError::NoError ? QSqlError::StatementError : error.type();
    return DBException(QSqlError(QStringLiteral("Logs database: %1").arg(step), error.databaseText(), type,
                                 error.nativeErrorCode()));
}

bool recorded(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM migrations WHERE name = ?"));
    query.addBindValue(name);
    return query.exec() && query.next();
}

void record(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES (?)"));
    query.addBindValue(name);
    if (!query.exec())
        throw DBException(query.lastError());
}

} // namespace

void LogWriter::start(const QString &path)
{
    const QString name = QStringLiteral("logs_connection");
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setHostName(QStringLiteral("korvantis"));
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    ThreadConnectionRegistry::instance()->setLogDatabase(db);
    if (!db.open())
        throw DBException(db.lastError());
    DbTuning::applyPragmas(db);
    create();
}

void LogWriter::clear()
{
    const QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    const auto migrations = logMigrations();
    for (auto step = migrations.rbegin(); step != migrations.rend(); ++step)
        if (!(*step)->down(db))
            throw stepFailed(db, (*step)->name());
}

void LogWriter::create()
{
    const QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    for (const auto &step : logMigrations()) {
        if (recorded(db, step->name()))
            continue;
        if (!step->up(db))
            throw stepFailed(db, step->name());
        record(db, step->name());
    }
}
