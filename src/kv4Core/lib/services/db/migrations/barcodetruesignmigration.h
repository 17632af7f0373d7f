#pragma once

#include "imigration.h"

// Marked-goods remains; barcodes get uuid references, a comment and flags.
class BarcodeTruesignMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("BarcodeTruesignMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
