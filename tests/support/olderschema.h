#pragma once

#include "services/db/migrations/migrationlist.h"

// Stands in for the fresh install of an older version: its `up` runs the `up`
// of the first `steps` entries of the application's list, in order, the way a
// database of that version went through them. Handed to a DBService together
// with `firstSteps(steps)`, it leaves a database recorded up to that step.
class OlderSchema : public IMigration
{
public:
    explicit OlderSchema(int steps);

    // The first `steps` entries of the application's list.
    static MigrationList firstSteps(int steps);

    QString name() const override { return QStringLiteral("OlderSchema"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

private:
    MigrationList m_steps;
};
