/*
 * Filters board rows by comparing their total, ready and preparing item counts. Choosing one
 * filter clears the other and runs the rows through filterAcceptsRow again; nothing here switches
 * both off.
 */
#include "filterordermodel.h"

#include "pages/orderspage/models/sqlordersviewmodel.h"

FilterOrderModel::FilterOrderModel(QAbstractItemModel *source, QObject *parent) : QSortFilterProxyModel(parent)
{
    setSourceModel(source);
    setDynamicSortFilter(true);
}

void FilterOrderModel::filterByReadyItemsCount()
{
    m_ready = true;
    m_preparing = false;
    invalidate();
}

void FilterOrderModel::filterByPreparingItemsCount()
{
    m_preparing = true;
    m_ready = false;
    invalidate();
}

int FilterOrderModel::count(int sourceRow, int role) const
{
    return sourceModel()->data(sourceModel()->index(sourceRow, 0), role).toInt();
}

bool FilterOrderModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const int total = count(sourceRow, SqlOrdersViewModel::ItemCountRole);
    const int ready = count(sourceRow, SqlOrdersViewModel::ItemCountReadyRole);
    const int preparing = count(sourceRow, SqlOrdersViewModel::ItemCountPreparingRole);
    const bool readyPasses = !m_ready || ready == total;
    // With 3 items, 1 ready and 0 preparing, the order still passes as unfinished; with 3 ready
    // and 0 preparing it does not.
    const bool preparingPasses = !m_preparing || preparing > 0 || (ready > 0 && ready != total);
    return readyPasses && preparingPasses;
}
