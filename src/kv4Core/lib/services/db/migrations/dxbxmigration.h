#pragma once

#include "imigration.h"

// The documents of the document service; EGAIS check results of receipt items.
class DxbxMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("DxbxMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
