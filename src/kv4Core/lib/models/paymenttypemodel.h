#pragma once

#include "entities/paymenttype.h"
#include "models/entitylistmodel.h"

// The payment types the terminal may offer: active and not removed, oldest first.
class PaymentTypeModel : public EntityListModel<PaymentType>
{
    Q_OBJECT
public:
    explicit PaymentTypeModel(QObject *parent = nullptr);
    ~PaymentTypeModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the payment type at that row; a default one outside the list.
    PaymentType paymentTypeAt(int row) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed payment types no receipt payment names; the day
    // count is not used.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const PaymentType &paymentType, int role) const override;
};
