#include "warehousewriteoffreasonmodel.h"

#include "logic/querypattern.h"

namespace {

enum WriteoffReasonRole { WriteoffReasonIdRole = 257, WriteoffReasonUuidRole, WriteoffReasonNameRole, WriteoffReasonForWriteoffRole, WriteoffReasonForReceiptItemRole };

} // namespace

WarehouseWriteoffReasonModel::WarehouseWriteoffReasonModel(QObject *parent) : EntityListModel(parent) {}

WarehouseWriteoffReasonModel::~WarehouseWriteoffReasonModel() = default;

QHash<int, QByteArray> WarehouseWriteoffReasonModel::roleNames() const
{
    return {{WriteoffReasonIdRole, "idRole"},
            {WriteoffReasonUuidRole, "uuidRole"},
            {WriteoffReasonNameRole, "nameRole"},
            {WriteoffReasonForWriteoffRole, "forWriteoffRole"},
            {WriteoffReasonForReceiptItemRole, "forReceiptItemRole"}};
}

QVariant WarehouseWriteoffReasonModel::roleValue(const WarehouseWriteoffReason &reason, int role) const
{
    switch (role) {
    case WriteoffReasonIdRole: return reason.id;
    case WriteoffReasonUuidRole: return reason.uuid;
    case WriteoffReasonNameRole: return reason.name;
    case WriteoffReasonForWriteoffRole: return reason.for_writeoff;
    case WriteoffReasonForReceiptItemRole: return reason.for_receipt_item;
    default: return {};
    }
}

VoidFuture WarehouseWriteoffReasonModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<WarehouseWriteoffReason>(
                          QStringLiteral("SELECT * FROM warehouse_writeoff_reason WHERE deleted_at IS NULL ORDER BY id ASC;"), {}); },
                      "WarehouseWriteoffReasonModel::update::<lambda_2>::operator ()");
}

VoidFuture WarehouseWriteoffReasonModel::removeOldEntity(int)
{
    return purge(QStringLiteral("DELETE FROM warehouse_writeoff_reason WHERE deleted_at IS NOT NULL;"),
                 "WarehouseWriteoffReasonModel::removeOldEntity::<lambda_2>::operator ()");
}
