#include "paymenttypemodel.h"

#include "logic/querypattern.h"

namespace {

enum PaymentTypeRole {
    PaymentTypeIdRole = 257,
    PaymentTypeTypeRole,
    PaymentTypeNameRole,
    PaymentTypeIsFiscalRole,
    PaymentTypeIconRole,
    PaymentTypeImageRole
};

const char *const PaymentTypeSelectSql =
    "SELECT * FROM payment_type WHERE is_active = 1 AND deleted_at IS NULL ORDER BY created_at;";
const char *const PaymentTypePurgeSql = " DELETE FROM payment_type  WHERE deleted_at IS NOT NULL AND id NOT IN ( "
                                        "SELECT payment_type_id FROM receipt_payment WHERE payment_type_id IS NOT NULL )";

} // namespace

PaymentTypeModel::PaymentTypeModel(QObject *parent) : EntityListModel(parent) {}

PaymentTypeModel::~PaymentTypeModel() = default;

QHash<int, QByteArray> PaymentTypeModel::roleNames() const
{
    return {{PaymentTypeIdRole, "idRole"},           {PaymentTypeTypeRole, "typeRole"},
            {PaymentTypeNameRole, "nameRole"},       {PaymentTypeIsFiscalRole, "isFiscalRole"},
            {PaymentTypeIconRole, "iconRole"},       {PaymentTypeImageRole, "imageRole"}};
}

QVariant PaymentTypeModel::roleValue(const PaymentType &paymentType, int role) const
{
    switch (role) {
    case PaymentTypeIdRole: return paymentType.id;
    case PaymentTypeTypeRole: return paymentType.type;
    case PaymentTypeNameRole: return paymentType.name;
    case PaymentTypeIsFiscalRole: return paymentType.is_fiscal;
    case PaymentTypeIconRole: return paymentType.icon;
    case PaymentTypeImageRole: return paymentType.image;
    default: return {};
    }
}

PaymentType PaymentTypeModel::paymentTypeAt(int row) const
{
    return rowAt(row);
}

VoidFuture PaymentTypeModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<PaymentType>(QString::fromLatin1(PaymentTypeSelectSql), {}); },
                      "PaymentTypeModel::update::<lambda_2>::operator ()");
}

VoidFuture PaymentTypeModel::removeOldEntity(int)
{
    return purge(QString::fromLatin1(PaymentTypePurgeSql), "PaymentTypeModel::removeOldEntity::<lambda_2>::operator ()");
}
