#pragma once

#include "services/db/migrations/imigration.h"

// The logs database's first step: its `migrations` table and the `logs`
// table of stored log records (level, where it was emitted, the text, the
// time, and whether the back office has it yet). Down drops both.
class InitLogMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("init_log_migration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
