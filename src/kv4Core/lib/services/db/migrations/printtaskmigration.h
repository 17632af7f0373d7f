/*
 * Declares the step that creates the printer task table; undoing it removes nothing.
 */
#pragma once

#include "imigration.h"

// Printer tasks.
class PrintTaskMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("PrintTaskMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
