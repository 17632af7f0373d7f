#include "orderstatusmodel.h"

#include "logic/querypattern.h"

namespace {

enum OrderStatusRole { OrderStatusNameRole = 257, OrderStatusTextRole, OrderStatusColorRole, OrderStatusActiveRole };

const char *const OrderStatusSelectSql = "SELECT * FROM order_status WHERE is_active = 1  ORDER BY id ASC;";

} // namespace

OrderStatusModel::OrderStatusModel(QObject *parent) : EntityListModel(parent) {}

OrderStatusModel::~OrderStatusModel() = default;

QHash<int, QByteArray> OrderStatusModel::roleNames() const
{
    return {{OrderStatusNameRole, "nameRole"}, {OrderStatusTextRole, "textRole"}, {OrderStatusColorRole, "colorRole"}, {OrderStatusActiveRole, "activeRole"}};
}

QVariant OrderStatusModel::roleValue(const OrderStatus &status, int role) const
{
    switch (role) {
    case OrderStatusNameRole: return status.name;
    case OrderStatusTextRole: return status.title;
    case OrderStatusColorRole: return status.color;
    case OrderStatusActiveRole: return status.is_active;
    default: return {};
    }
}

OrderStatus OrderStatusModel::orderStatusByName(QString name) const
{
    return firstRow([&name](const OrderStatus &status) { return status.name == name; });
}

int OrderStatusModel::indexOfName(const QString &name) const
{
    return firstRowIndex([&name](const OrderStatus &status) { return status.name == name; });
}

QString OrderStatusModel::firstActiveName() const
{
    return firstRow([](const OrderStatus &status) { return status.is_active; }).name;
}

VoidFuture OrderStatusModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<OrderStatus>(QString::fromLatin1(OrderStatusSelectSql), {}); },
                      "OrderStatusModel::update::<lambda_2>::operator ()");
}

VoidFuture OrderStatusModel::removeOldEntity(int)
{
    return QtFuture::makeReadyFuture();
}
