#pragma once

#include "imigration.h"

// Sort positions of recipe changes and their options.
class RecipeChangeSortPositionMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("RecipeChangeSortPositionMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
