#pragma once

#include "imigration.h"

// TS PIOT check results of receipt items.
class TsPiotMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("TsPiotMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
