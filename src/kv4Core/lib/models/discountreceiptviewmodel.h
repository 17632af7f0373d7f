#pragma once

#include "models/discountviewmodel.h"

// The discounts that may be applied to a whole receipt at this moment.
class DiscountReceiptViewModel : public DiscountViewModel
{
    Q_OBJECT
public:
    explicit DiscountReceiptViewModel(QObject *parent = nullptr);
    ~DiscountReceiptViewModel() override;
};
