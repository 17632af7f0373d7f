#pragma once

#include "imigration.h"

// The old fiscal-register task table, with its rows, becomes the raw task table; a new task table;
// the shift state of registers.
class RemoteTaskMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("RemoteTaskMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
