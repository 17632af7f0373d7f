#pragma once

#include "imigration.h"

// Scale name and value of nomenclature.
class NomenclatureScaleMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("NomenclatureScaleMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
