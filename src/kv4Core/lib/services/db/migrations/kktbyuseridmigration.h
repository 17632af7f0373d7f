#pragma once

#include "imigration.h"

// The fiscal user of a fiscal register.
class KktByUserIdMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("KktByUserIdMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
