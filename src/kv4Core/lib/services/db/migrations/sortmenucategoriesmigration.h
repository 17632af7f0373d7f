#pragma once

#include "imigration.h"

// The sort position of menu categories.
class SortMenuCategoriesMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("SortMenuCategoriesMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
