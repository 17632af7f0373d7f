#pragma once

#include "imigration.h"

// The total a client has spent.
class ClientTotalSpentMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("ClientTotalSpentMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
