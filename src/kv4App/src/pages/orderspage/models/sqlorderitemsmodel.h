#pragma once

#include "appcore/appenv.h"
#include "pages/orderspage/models/abstractviewmodel.h"
#include "pages/orderspage/models/sqlorderitem.h"

#include <QtQml/qqmlregistration.h>

// The item lines of one order card, read from the point database: the items
// in work of the order's live receipts, like items merged into one line when
// the terminal groups them, only the terminal's kitchen departments when it
// names any. Reloads on every change of "receipt" or "receipt_item" (only
// remembered while the model is switched off); a change of "order" alone does
// not touch its lines.
class SqlOrderItemsModel : public AbstractViewModel<SqlOrderItem>
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        UuidRole = Qt::UserRole + 1,
        QuantityRole,
        CreatedAtRole,
        MenuNameRole,
        DepartmentColorRole,
        StatusRole,
        MeasurementRole,
        CommentRole,
    };

    // Starts its first load at once.
    SqlOrderItemsModel(const AppEnv *env, const QString &orderUuid, QObject *parent = nullptr);
    ~SqlOrderItemsModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The order's item statement under the terminal's configuration, with its values.
    static std::pair<QString, QVariantList> query(const QString &orderUuid, const TermianlConfig &config);

private:
    QFuture<void> templateUpdate() override;
    void onTablesChanged(const TableSet &tables);

    const AppEnv *env = nullptr;
    QString orderUuid;
};
