#pragma once

#include "imigration.h"

// Favourite and stop-list flags of menu items.
class MenuFavoriteMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("MenuFavoriteMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
