#pragma once

#include "imigration.h"

// Menu items and receipts name their legal entity by uuid.
class LegalEntityUuidMenuMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("LegalEntityUuidMenuMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
