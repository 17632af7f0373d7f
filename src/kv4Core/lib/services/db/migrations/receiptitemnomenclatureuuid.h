#pragma once

#include "imigration.h"

// The nomenclature of a receipt item.
class ReceiptItemNomenclatureUuid : public IMigration
{
public:
    QString name() const override { return QStringLiteral("ReceiptItemNomenclatureUuid"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
