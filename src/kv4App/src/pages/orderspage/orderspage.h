#pragma once

#include "pages/ipage.h"
#include "pages/orderspage/models/filterordermodel.h"
#include "pages/orderspage/models/sqlordersviewmodel.h"

#include <QtQml/qqmlregistration.h>

// Behind the three order screens: the order board, its preparing and ready
// views with their counts, and the terminal's packaged and given switches.
// An order screen switches the cards' item lists on when it is shown and off
// when it is left; the board itself always follows the database.
class OrdersPage : public IPage
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(SqlOrdersViewModel *allOrderViewModel READ allOrderViewModel CONSTANT FINAL)
    Q_PROPERTY(FilterOrderModel *preparingOrderViewModel READ preparingOrderViewModel CONSTANT FINAL)
    Q_PROPERTY(FilterOrderModel *readyOrderViewModel READ readyOrderViewModel CONSTANT FINAL)
    Q_PROPERTY(int allOrdersCount READ allOrdersCount NOTIFY allOrdersCountChanged FINAL)
    Q_PROPERTY(int preparingOrdersCount READ preparingOrdersCount NOTIFY preparingOrdersCountChanged FINAL)
    Q_PROPERTY(int readyOrdersCount READ readyOrdersCount NOTIFY readyOrdersCountChanged FINAL)
    Q_PROPERTY(bool isEnabledPackaged READ isEnabledPackaged NOTIFY isEnabledPackagedChanged FINAL)
    Q_PROPERTY(bool isEnabledGiven READ isEnabledGiven NOTIFY isEnabledGivenChanged FINAL)
public:
    explicit OrdersPage(AppEnv *env, QObject *parent = nullptr);
    ~OrdersPage() override;

    SqlOrdersViewModel *allOrderViewModel() { return &ordersModel; }
    FilterOrderModel *preparingOrderViewModel() { return &preparingView; }
    FilterOrderModel *readyOrderViewModel() { return &readyView; }
    int allOrdersCount() const { return ordersModel.rowCount(); }
    int preparingOrdersCount() const { return preparingView.rowCount(); }
    int readyOrdersCount() const { return readyView.rowCount(); }
    bool isEnabledPackaged() const;
    bool isEnabledGiven() const;

Q_SIGNALS:
    void allOrdersCountChanged();
    void preparingOrdersCountChanged();
    void readyOrdersCountChanged();
    void isEnabledPackagedChanged();
    void isEnabledGivenChanged();

public Q_SLOTS:
    void enabled() override;
    void disabled() override;

private:
    // Re-emits the model's row insertions, removals and resets as `countChanged`.
    void announceCount(QAbstractItemModel *model, void (OrdersPage::*countChanged)());

    SqlOrdersViewModel ordersModel;
    FilterOrderModel preparingView;
    FilterOrderModel readyView;
};
