#pragma once

#include "entities/discountstep.h"
#include "models/entitylistmodel.h"

// Every row of table `discount_step` (removed ones too), by ascending id.
class DiscountStepModel : public EntityListModel<DiscountStep>
{
    Q_OBJECT
public:
    explicit DiscountStepModel(QObject *parent = nullptr);
    ~DiscountStepModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first step with that id; a default step (id 0) when none has it.
    DiscountStep stepById(int id) const;
    // Copies of the steps of that discount, in list order.
    QList<DiscountStep> stepsOfDiscount(int discountId) const;
    // A copy of the step at that row; a default step outside the list.
    DiscountStep stepAt(int row) const;
    // The row of the first step with that id; -1 when none has it.
    int rowOfId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every removed step; the day count is not used and the list keeps
    // its rows until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const DiscountStep &step, int role) const override;
};
