#pragma once

#include "imigration.h"

// Marking items of the document service.
class DxbxMarkingMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("DxbxMarkingMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
