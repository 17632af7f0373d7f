#pragma once

#include "services/db/dbservice.h"

#include <QTemporaryDir>

#include <memory>

// A point database in a fresh temporary folder, opened by a real DBService the
// way the application opens it. By default it runs the application's own
// migrations; a test may hand in its own steps.
class TestDatabase
{
public:
    TestDatabase();
    TestDatabase(MigrationList migrations, std::unique_ptr<IMigration> cumulative);
    // A copy of the database file `original` (closed or checkpointed, so that
    // the file holds all of it), opened with these steps: a test that needs
    // the same costly database in many cases builds it once.
    TestDatabase(const QString &original, MigrationList migrations, std::unique_ptr<IMigration> cumulative);
    ~TestDatabase();

    // Moves everything the write-ahead log holds into the database file and
    // empties the log, so that the file alone can be copied; false on failure.
    bool checkpoint() const;

    // Opens the file (again): a new DBService on the same path.
    DBService &reopen(MigrationList migrations, std::unique_ptr<IMigration> cumulative);
    // Runs the migrations; fails the test on an exception.
    void migrate();

    DBService &service() { return *m_service; }
    QString path() const { return m_dir.filePath(QStringLiteral("point.db")); }
    QString dir() const { return m_dir.path(); }

    // Runs one statement on the service's (main thread's) connection and returns
    // the first column of the first row (tests read back what the code wrote).
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DBService> m_service;
};
