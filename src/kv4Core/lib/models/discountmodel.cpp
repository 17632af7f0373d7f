#include "discountmodel.h"

#include "logic/querypattern.h"

namespace {

enum DiscountRole {
    DiscountIdRole = 257,
    DiscountTypeRole,
    DiscountNameRole,
    DiscountPercentRole,
    DiscountSumRole,
    DiscountDescriptionRole,
    DiscountEntityRole,
    DiscountEntityIoTypeRole,
    DiscountCalcTypeRole,
    DiscountForEntityRole,
    DiscountIsActiveRole,
    DiscountIsDefaultRole,
    DiscountIsStepsRole,
    DiscountCreatedAtRole,
    DiscountUpdatedAtRole,
    DiscountDeletedAtRole,
    DiscountScheduleRole
};

const char *const DiscountPurgeSql =
    "DELETE FROM discount WHERE deleted_at IS NOT NULL AND id NOT IN (  SELECT discount_id FROM receipt WHERE "
    "discount_id IS NOT NULL  UNION  SELECT discount_id FROM receipt_item WHERE discount_id IS NOT NULL  UNION  "
    "SELECT discount_id FROM discount_step WHERE discount_id IS NOT NULL );";

} // namespace

DiscountModel::DiscountModel(QObject *parent) : EntityListModel(parent) {}

DiscountModel::~DiscountModel() = default;

QHash<int, QByteArray> DiscountModel::roleNames() const
{
    return {{DiscountIdRole, "idRole"},
            {DiscountTypeRole, "typeRole"},
            {DiscountNameRole, "nameRole"},
            {DiscountPercentRole, "percentRole"},
            {DiscountSumRole, "sumRole"},
            {DiscountDescriptionRole, "descriptionRole"},
            {DiscountEntityRole, "entityRole"},
            {DiscountEntityIoTypeRole, "entityIoTypeRole"},
            {DiscountCalcTypeRole, "calcTypeRole"},
            {DiscountForEntityRole, "forEntityRole"},
            {DiscountIsActiveRole, "isActive"},
            {DiscountIsDefaultRole, "isDefaultRole"},
            {DiscountIsStepsRole, "isStepsRole"},
            {DiscountCreatedAtRole, "createdAtRole"},
            {DiscountUpdatedAtRole, "updatedAtRole"},
            {DiscountDeletedAtRole, "deletedAtRole"},
            {DiscountScheduleRole, "scheduleRole"}};
}

QVariant DiscountModel::roleValue(const Discount &discount, int role) const
{
    // Roles named but not served (entity, flags, creation and update times)
    // give no value, as no reader asks for them.
    switch (role) {
    case DiscountIdRole: return discount.id;
    case DiscountTypeRole: return discount.type;
    case DiscountNameRole: return discount.name;
    case DiscountPercentRole: return discount.percent;
    case DiscountSumRole: return discount.sum;
    case DiscountDescriptionRole: return discount.description;
    case DiscountCalcTypeRole: return discount.calc_type;
    case DiscountForEntityRole: return discount.for_;
    case DiscountDeletedAtRole: return qlonglong(discount.deleted_at);
    case DiscountScheduleRole: return discount.schedule;
    default: return {};
    }
}

Discount DiscountModel::discountById(int id) const
{
    return firstRow([id](const Discount &discount) { return discount.id == id; });
}

Discount DiscountModel::discountAt(int row) const
{
    return rowAt(row);
}

int DiscountModel::rowOfId(int id) const
{
    return firstRowIndex([id](const Discount &discount) { return discount.id == id; });
}

VoidFuture DiscountModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<Discount>(QStringLiteral("SELECT * FROM discount ORDER BY id ASC;"), {}); },
                      "DiscountModel::update::<lambda_2>::operator ()");
}

VoidFuture DiscountModel::removeOldEntity(int)
{
    return purge(QString::fromLatin1(DiscountPurgeSql), "DiscountModel::removeOldEntity::<lambda_2>::operator ()");
}
