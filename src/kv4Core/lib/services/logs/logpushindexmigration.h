#pragma once

#include "services/db/migrations/imigration.h"

// The logs database's index of what the push reads: the unsent records of a
// level and up, in the order they were stored. Without it every push scans
// the whole table. Down drops it.
class LogPushIndexMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("log_push_index_migration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
