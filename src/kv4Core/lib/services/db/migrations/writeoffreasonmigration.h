#pragma once

#include "imigration.h"

// Write-off reasons get a uuid and usage flags; receipt items name their write-off reason.
class WriteoffReasonMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("WriteoffReasonMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
