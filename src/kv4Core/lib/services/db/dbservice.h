#pragma once

#include "shared/contracts/iservice.h"
#include "services/db/migrations/migrationlist.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

// Owns the point database at start-up: opens it as the default connection,
// records its settings for the pool threads, switches it to write-ahead logging
// and brings the schema up to date with the ordered list of migrations.
class DBService : public IService
{
    Q_OBJECT
public:
    // "point.db" in the application's data folder.
    explicit DBService(QObject *parent = nullptr);
    // "<name>.db" in the same folder.
    explicit DBService(const QString &name, QObject *parent = nullptr);
    // A database file at `path` with the given steps (tests use their own steps).
    DBService(const QString &path, MigrationList migrations, std::unique_ptr<IMigration> cumulative,
              QObject *parent = nullptr);
    ~DBService() override;

    // Drops every table of the point database, `migrations` included.
    void dropSchema();

    QString path() const { return m_path; }
    QSqlDatabase database() const { return m_db; }

    // How a failed migration is shown to the user. The default shows a critical
    // message box when the application has widgets, and logs otherwise; tests
    // replace it. Returns the previous notifier.
    using FailureNotifier = std::function<void(const QString &title, const QString &text)>;
    static FailureNotifier setFailureNotifier(FailureNotifier notifier);

public Q_SLOTS:
    // Applies every step not recorded yet, then creates the missing read
    // indexes (QueryIndexes); throws AppException when a step fails.
    void run() override;
    void stop() override {}

private:
    void open();
    bool readRecorded(QStringList &names);
    bool isApplied(std::size_t step, const QStringList &recorded) const;
    void createFresh();
    void applyStep(std::size_t step);
    bool inTransaction(const std::function<bool()> &work);
    bool record(const QStringList &names);
    [[noreturn]] void fail(const QString &migrationName);

    MigrationList m_migrations;
    std::unique_ptr<IMigration> m_cumulative;
    QSqlDatabase m_db;
    QString m_path;
};
