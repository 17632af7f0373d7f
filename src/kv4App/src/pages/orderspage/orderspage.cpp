/*
 * Feeds two filtered views from one board model and turns row changes of all three into count
 * signals, so that bound counts are read again. A change of the terminal configuration announces
 * both switches, whichever of them changed. Showing or leaving the page switches only the item
 * models.
 */
#include "orderspage.h"

#include "appcore/appenv.h"

// The views take the address of `ordersModel`, so it must stay declared before them: built first,
// destroyed last.
OrdersPage::OrdersPage(AppEnv *env, QObject *parent)
    : IPage(env, parent), ordersModel(env, nullptr), preparingView(&ordersModel, nullptr),
      readyView(&ordersModel, nullptr)
{
    preparingView.filterByPreparingItemsCount();
    readyView.filterByReadyItemsCount();
    announceCount(&ordersModel, &OrdersPage::allOrdersCountChanged);
    announceCount(&preparingView, &OrdersPage::preparingOrdersCountChanged);
    announceCount(&readyView, &OrdersPage::readyOrdersCountChanged);
    connect(&env->terminalConfig, &PrivateEnvVariable::changed, this, &OrdersPage::isEnabledPackagedChanged);
    connect(&env->terminalConfig, &PrivateEnvVariable::changed, this, &OrdersPage::isEnabledGivenChanged);
}

OrdersPage::~OrdersPage() = default;

void OrdersPage::announceCount(QAbstractItemModel *model, void (OrdersPage::*countChanged)())
{
    // `dataChanged` is not connected, because it leaves the number of rows as it was.
    connect(model, &QAbstractItemModel::rowsInserted, this, countChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, countChanged);
    connect(model, &QAbstractItemModel::modelReset, this, countChanged);
}

bool OrdersPage::isEnabledPackaged() const
{
    return env->terminalConfig.get().is_packaged;
}

bool OrdersPage::isEnabledGiven() const
{
    return env->terminalConfig.get().is_given;
}

void OrdersPage::enabled()
{
    ordersModel.enableItemModels();
}

void OrdersPage::disabled()
{
    ordersModel.disableItemModels();
}
