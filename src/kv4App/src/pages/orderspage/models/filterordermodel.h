#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// Narrows the order board to the orders still being prepared or to the orders
// whose items are all ready, from each row's three item counts. With neither
// filter chosen every row passes.
class FilterOrderModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit FilterOrderModel(QAbstractItemModel *source, QObject *parent = nullptr);

public Q_SLOTS:
    // Orders whose ready items are all their items.
    void filterByReadyItemsCount();
    // Orders with an item being prepared, or with some but not all items ready.
    void filterByPreparingItemsCount();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int count(int sourceRow, int role) const;

    bool m_ready = false;
    bool m_preparing = false;
};
