/*
 * Declares the step that gives departments a colour, keyed by the string name() returns.
 */
#pragma once

#include "imigration.h"

// Department colours.
class DepartmentsColorMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("DepartmentsColorMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
