#pragma once

#include <QString>

class ReceiptItem;

// Whether a marked item may be paid, judged from the four check statuses of
// the marking-code services under the point's marking mode ("none", "basic" or
// "strict"). Returns the empty text when it passes, otherwise the translated
// reason ("есть заблокированные товары", ...).
QString markingFailure(const ReceiptItem &item, const QString &mode);
