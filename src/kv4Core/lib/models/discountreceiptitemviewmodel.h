#pragma once

#include "models/discountviewmodel.h"

// The discounts that may be applied to one receipt item at this moment.
class DiscountReceiptItemViewModel : public DiscountViewModel
{
    Q_OBJECT
public:
    explicit DiscountReceiptItemViewModel(QObject *parent = nullptr);
    ~DiscountReceiptItemViewModel() override;
};
