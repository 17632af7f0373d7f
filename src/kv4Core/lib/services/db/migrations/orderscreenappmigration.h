/*
 * Declares the step that creates and drops order_screen_app; its reported name differs from the
 * class name.
 */
#pragma once

#include "imigration.h"

// Order-screen applications of the point.
class OrderScreenAppMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("OrderScreenMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
