#pragma once

#include "imigration.h"

// A barcode can name a recipe.
class BarcodeRecipeUuidMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("BarcodeRecipeUuidMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
