#pragma once

#include "entities/financecategory.h"
#include "models/entitylistmodel.h"

// The finance categories of cash movements that are not removed and are
// allowed in the terminal (inactive ones included), in the table's order.
class FinanceCategoryModel : public EntityListModel<FinanceCategory>
{
    Q_OBJECT
public:
    explicit FinanceCategoryModel(QObject *parent = nullptr);
    ~FinanceCategoryModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first category with that id; a default category when none has it.
    FinanceCategory financeCategoryById(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed categories no shift transaction names; the day
    // count is not used.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const FinanceCategory &category, int role) const override;
};
