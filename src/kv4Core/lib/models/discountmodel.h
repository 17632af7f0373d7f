#pragma once

#include "entities/discount.h"
#include "models/entitylistmodel.h"

// Every row of table `discount` (removed ones too), by ascending id. The
// discount view models filter it; flows look discounts up by id from the pool
// threads.
class DiscountModel : public EntityListModel<Discount>
{
    Q_OBJECT
public:
    explicit DiscountModel(QObject *parent = nullptr);
    ~DiscountModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first discount with that id; a default discount (id 0) when none has it.
    Discount discountById(int id) const;
    // A copy of the discount at that row; a default discount outside the list.
    Discount discountAt(int row) const;
    // The row of the first discount with that id; -1 when none has it.
    int rowOfId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed discounts that no receipt, receipt item or step
    // refers to; the day count is not used and the list keeps its rows until
    // the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const Discount &discount, int role) const override;
};
