#pragma once

#include "imigration.h"

// Step quantity of recipe-change sizes, deletion time of N-plus-one counters, the returned receipt.
class RecipeChangeSizeStepQtyMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("RecipeChangeSizeStepQtyMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
