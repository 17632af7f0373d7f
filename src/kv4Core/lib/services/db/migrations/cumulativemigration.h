#pragma once

#include "imigration.h"

// Creates the whole current schema of the point database on an empty database
// in one step; `down` drops every table it creates.
class CumulativeMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("CumulativeMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
