/*
 * Declares the step that creates the table of flow-command runs, keyed by its name() string.
 */
#pragma once

#include "imigration.h"

// The journal of flow-command runs.
class FlowCommandsHashMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("FlowCommandsHashMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
