#pragma once

#include <QString>
#include <QtGlobal>

// Arithmetic on amounts held as integers in minor units. Every result is
// computed exactly on integers: a double argument (a percentage, a quantity)
// is first taken as a decimal with six places, so 0.7 is exactly 0.7 and not
// the nearest binary fraction below it. Results beyond the 64-bit range are
// clamped to it. Pure functions, callable on any thread.

// Adds `amount` to `*total` and returns true; returns false and leaves
// `*total` as it was when the sum does not fit in 64 bits. Running totals of
// money use it so that an overflow is refused instead of wrapped.
bool addAmount(qint64 *total, qint64 amount);

// `amount` as an int money field holds it: clamped to the int range.
int clampedToInt(qint64 amount);
// Whether `amount` fits an int money field.
bool fitsInt(qint64 amount);

// `percent` percent of `amount`. A share of zero or more is rounded half up
// (12.45 gives 12, 12.5 gives 13); a negative share is rounded down (-12.1
// gives -13). A percentage that is not a finite number gives 0.
qint64 percentOf(double percent, qint64 amount);

// Whether `quantity` is a number the products and quotients below take
// exactly; beyond that range they give 0.
bool isExactQuantity(double quantity);

// `price` times `quantity`, rounded up to a whole minor unit (100 x 1.1 gives
// 110, 101 x 1.5 gives 152).
qint64 ceilOfProduct(qint64 price, double quantity);
// `price` times `quantity`, rounded toward zero (100 x 0.29 gives 29).
qint64 truncOfProduct(qint64 price, double quantity);

// `amount` divided by `quantity`, rounded toward zero (100 / 0.29 gives
// 344, 30 / 0.5 gives 60). A quantity of 0 or one that is not a number
// gives 0: there is no unit price of nothing.
qint64 truncOfQuotient(qint64 amount, double quantity);
// The same, rounded half away from zero (100 / 3 gives 33, 50 / 3 gives 17).
qint64 roundedQuotient(qint64 amount, double quantity);

// `whole` times `part` over `of`, rounded toward zero, exactly (1000 x 100 /
// 300 gives 333); 0 when `of` is 0.
qint64 truncShare(qint64 whole, qint64 part, qint64 of);
// The same, rounded half away from zero (100 x 100 / 300 gives 33, 100 x
// 50 / 300 gives 17).
qint64 roundedShare(qint64 whole, qint64 part, qint64 of);

// `value` rounded to two decimals, halves away from zero, in double precision
// (1.005 is stored just below itself and gives 1.0).
double roundTo2Decimals(double value);

// The amount in major units: "123.45" for 12345, "-0.05" for -5.
QString minorUnitsToText(qint64 amount);
// The same figure as a double.
double minorUnitsToDouble(qint64 amount);
