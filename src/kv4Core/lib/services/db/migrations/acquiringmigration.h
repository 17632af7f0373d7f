#pragma once

#include "imigration.h"

// Card terminals get the legal entity they serve.
class AcquiringMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("AcquiringMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
