#pragma once

#include "imigration.h"

// Removed ingredients and step quantities of recipe changes.
class RecipeChangeAddMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("RecipeChangeAddMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
