#include "barcodemodel.h"

#include "logic/querypattern.h"

namespace {

enum BarcodeRoleNumber { BarcodeIdRole = 257, BarcodeMenuIdRole, BarcodeBarcodeRole, BarcodeCreatedAtRole, BarcodeUpdatedAtRole, BarcodeDeletedAtRole };

const char *const BarcodeLoadSql =
    " SELECT MIN(id) AS id, barcode,   MAX(menu_id) AS menu_id,   MAX(nomenclature_id) AS nomenclature_id,   "
    "MAX(recipe_uuid) AS recipe_uuid,   MAX(created_at) AS created_at,   MAX(updated_at) AS updated_at,   "
    "MAX(deleted_at) AS deleted_at FROM barcode  WHERE deleted_at IS NULL  GROUP BY barcode  ORDER BY MIN(id);";

} // namespace

BarcodeModel::BarcodeModel(QObject *parent) : EntityListModel(parent) {}

BarcodeModel::~BarcodeModel() = default;

QHash<int, QByteArray> BarcodeModel::roleNames() const
{
    return {{BarcodeIdRole, "idRole"},           {BarcodeMenuIdRole, "menuIdRole"},       {BarcodeBarcodeRole, "barcodeRole"},
            {BarcodeCreatedAtRole, "createdAtRole"}, {BarcodeUpdatedAtRole, "updatedAtRole"}, {BarcodeDeletedAtRole, "deletedAtRole"}};
}

QVariant BarcodeModel::roleValue(const Barcode &barcode, int role) const
{
    switch (role) {
    case BarcodeIdRole: return barcode.id;
    case BarcodeMenuIdRole: return barcode.menu_id;
    case BarcodeBarcodeRole: return barcode.barcode;
    case BarcodeCreatedAtRole: return qlonglong(barcode.created_at);
    case BarcodeUpdatedAtRole: return qlonglong(barcode.updated_at);
    case BarcodeDeletedAtRole: return qlonglong(barcode.deleted_at);
    default: return {};
    }
}

void BarcodeModel::indexRows(const QList<Barcode> &rows)
{
    m_lookup.rebuild(rows);
}

Barcode BarcodeModel::barcodeByCode(const MarkCode &code) const
{
    return readRows([this, &code](const QList<Barcode> &rows) { return m_lookup.find(code, rows); });
}

VoidFuture BarcodeModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<Barcode>(QString::fromLatin1(BarcodeLoadSql), {}); },
                      "BarcodeModel::update::<lambda_2>::operator ()");
}

VoidFuture BarcodeModel::removeOldEntity(int)
{
    return purge(QStringLiteral(" DELETE  FROM barcode  WHERE deleted_at IS NOT NULL"),
                 "BarcodeModel::removeOldEntity::<lambda_2>::operator ()");
}
