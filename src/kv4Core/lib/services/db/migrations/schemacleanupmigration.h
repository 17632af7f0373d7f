#pragma once

#include "imigration.h"

// Repairs: the uuid of discounts where it is missing; removes the broker journal and the old menu
// flag.
class SchemaCleanupMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("SchemaCleanupMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
