#pragma once

#include "imigration.h"

// Who set the favourite and stop-list flags of menu items, and when. Recorded
// under the name of the step before it, so the runner counts that name twice.
class MenuStoppedFavoriteFields : public IMigration
{
public:
    QString name() const override { return QStringLiteral("MenuFavoriteMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
