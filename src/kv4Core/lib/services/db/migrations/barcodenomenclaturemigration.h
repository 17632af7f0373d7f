#pragma once

#include "imigration.h"

// Replaces the barcode table by one that can name a nomenclature; the back office sends the
// barcodes again.
class BarcodeNomenclatureMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("BarcodeNomenclatureMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
