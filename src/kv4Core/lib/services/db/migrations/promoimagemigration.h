#pragma once

#include "imigration.h"

// Promotional images of the order and queue screens.
class PromoImageMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("PromoImageMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
