#include "discountreceiptviewmodel.h"

DiscountReceiptViewModel::DiscountReceiptViewModel(QObject *parent)
    : DiscountViewModel(QStringLiteral("receipt"), "descriptionRole", parent)
{
}

DiscountReceiptViewModel::~DiscountReceiptViewModel() = default;
