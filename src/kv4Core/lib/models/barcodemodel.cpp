#include "barcodemodel.h"

#include "logic/querypattern.h"
#include "services/env/markcode.h"

namespace {

enum BarcodeRoleNumber { BarcodeIdRole = 257, BarcodeMenuIdRole, BarcodeBarcodeRole, BarcodeCreatedAtRole, BarcodeUpdatedAtRole, BarcodeDeletedAtRole };

const char *const BarcodeLoadSql =
    " SELECT MIN(id) AS id, barcode,   MAX(menu_id) AS menu_id,   MAX(nomenclature_id) AS nomenclature_id,   "
    "MAX(recipe_uuid) AS recipe_uuid,   MAX(created_at) AS created_at,   MAX(updated_at) AS updated_at,   "
    "MAX(deleted_at) AS deleted_at FROM barcode  WHERE deleted_at IS NULL  GROUP BY barcode  ORDER BY MIN(id);";

// A product key of at most 17 digits after its kind letter as one number:
// the digits, their count and the kind in the bits above, and bit 63 set; 0
// for any other key.
quint64 numericProductKey(const QByteArray &key)
{
    const qsizetype digits = key.size() - 1;
    if (digits < 0 || digits > 17)
        return 0;
    quint64 value = 0;
    for (qsizetype i = 1; i < key.size(); ++i) {
        const char c = key.at(i);
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + quint64(c - '0');
    }
    return value | (quint64(digits) << 57) | (quint64(key.at(0) == 'w') << 62) | (quint64(1) << 63);
}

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
    m_byNumericProduct.clear();
    m_byProduct.clear();
    m_byNumericProduct.reserve(rows.size());
    for (const Barcode &row : rows) {
        const QByteArray product = MarkCode(row.barcode).productKey();
        const quint64 number = numericProductKey(product);
        if (number != 0 && !m_byNumericProduct.contains(number))
            m_byNumericProduct.insert(number, row);
        else if (number == 0 && !m_byProduct.contains(product))
            m_byProduct.insert(product, row);
    }
}

Barcode BarcodeModel::barcodeByCode(const MarkCode &code) const
{
    const QByteArray product = code.productKey();
    const quint64 number = numericProductKey(product);
    return readRows([this, &product, number](const QList<Barcode> &) {
        return number != 0 ? m_byNumericProduct.value(number) : m_byProduct.value(product);
    });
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
