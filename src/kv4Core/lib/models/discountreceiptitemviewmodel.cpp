#include "discountreceiptitemviewmodel.h"

DiscountReceiptItemViewModel::DiscountReceiptItemViewModel(QObject *parent)
    : DiscountViewModel(QStringLiteral("receipt_item"), "description", parent)
{
}

DiscountReceiptItemViewModel::~DiscountReceiptItemViewModel() = default;
