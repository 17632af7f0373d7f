/*
 * Narrows 64-bit amounts to int money fields and adds them up, with one shared refusal, so an
 * out-of-range amount ends in an exception.
 */
#include "lineamounts.h"

#include "logic/moneyarithmetic.h"
#include "shared/textexception.h"

#include <QCoreApplication>

namespace {

[[noreturn]] void refuseAmount()
{
    throw TextException(QCoreApplication::translate("MathCoreService", "Невозможно рассчитать чек"),
                        QCoreApplication::translate("MathCoreService", "Сумма превышает допустимый предел"));
}

} // namespace

int moneyField(qint64 amount)
{
    if (!fitsInt(amount))
        refuseAmount();
    return int(amount);
}

qint64 checkedAmountSum(qint64 total, qint64 amount)
{
    if (!addAmount(&total, amount))
        refuseAmount();
    return total;
}

int unitPrice(qint64 total, double quantity)
{
    // A small quantity can overflow the field: 50000000 over 0.01 is 5000000000, which is refused.
    return moneyField(truncOfQuotient(total, quantity));
}
