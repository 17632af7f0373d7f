#pragma once

#include "imigration.h"

// Rebuilds the change journal with an identity column and the author and time of each change; every
// journal row is carried over.
class UpdatedBySyncMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("UpdatedBySyncMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
