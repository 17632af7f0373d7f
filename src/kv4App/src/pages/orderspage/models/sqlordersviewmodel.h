#pragma once

#include "appcore/appenv.h"
#include "pages/orderspage/models/abstractviewmodel.h"
#include "pages/orderspage/models/sqlorder.h"
#include "pages/orderspage/models/sqlorderitemsmodel.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The order board: the orders of the current general shift that have items
// in work, oldest first, one row per order with its counts and its own item
// model. Reloads whenever "order", "receipt" or "receipt_item" change and
// whenever the general shift changes; it stays switched on for its whole life.
// An order's item model is made when its row is first asked for it, and is
// let go once the last card holding it is gone: orders out of view cost no
// item model.
// An order written on this terminal (`AppEnv::rowsChanged`) has its own row
// read again at once, and the reload that follows waits for it, so its card
// does not wait for the whole board to be read.
class SqlOrdersViewModel : public AbstractViewModel<SqlOrder>
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        UuidRole = Qt::UserRole + 1,
        NumberRole,
        CreatedAtRole,
        TableNameRole,
        HallNameRole,
        UserFirstNameRole,
        UserLastNameRole,
        StatusNameRole,
        ItemCountRole,
        ItemCountReadyRole,
        ItemCountPreparingRole,
        CanFinishRole,
        ItemModelRole,
    };

    explicit SqlOrdersViewModel(const AppEnv *env, QObject *parent = nullptr);
    ~SqlOrdersViewModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The board's statement for the shift under the terminal's configuration,
    // with its values; given an order uuid (not null), the same restricted to
    // that order: its row as the whole board's statement gives it, or none.
    static std::pair<QString, QVariantList> query(const QString &shiftUuid, const TermianlConfig &config,
                                                  const QString &orderUuid = QString());

    // Switches every item model on; one with a reload pending reloads now.
    void enableItemModels();
    // Switches every item model off: table changes are only remembered.
    void disableItemModels();

    // Keeps `model` (an order's item model) for as long as `holder` (a card
    // showing it) stands; the model goes when its last holder goes.
    Q_INVOKABLE void holdItemModel(QObject *model, QObject *holder);

private:
    QFuture<void> templateUpdate() override;
    void onTablesChanged(const TableSet &tables);
    void onRowsChanged(const QString &table, const QStringList &uuids);
    void apply(QList<SqlOrder> orders);
    // Reads the listed order's row again and shows it in place; nothing when
    // the order is not listed.
    void refreshOrder(const QString &uuid);
    // The fresh row of a listed order, or none when it left the board.
    void applyOrder(const QString &uuid, std::optional<SqlOrder> order);
    // The item model of the order, created (switched on, loading) on first use.
    SqlOrderItemsModel *itemModel(const QString &uuid) const;
    // Lets go of the item models of orders no longer listed.
    void dropStaleItemModels();
    // One holder of the model is gone; the last one takes the model with it.
    void releaseItemModel(SqlOrderItemsModel *model);
    // Switches the model off, stops it following the tables and forgets its
    // holders; returns it.
    SqlOrderItemsModel *detach(SqlOrderItemsModel *model);

    const AppEnv *env = nullptr;
    mutable QHash<QString, SqlOrderItemsModel *> itemModels;
    // How many cards hold each item model.
    QHash<SqlOrderItemsModel *, int> holders;
    // Item models dropped by the last reload: a card that shows one may still
    // be on its way out, so each is released at the next reload.
    QList<QPointer<SqlOrderItemsModel>> retiredItemModels;
    // Orders' rows being read again, and whether a change of the board's
    // tables came meanwhile: the reload it asks for runs once they are done.
    int refreshesUnderWay = 0;
    bool reloadOwed = false;
};
