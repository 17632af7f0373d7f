#pragma once

#include <QList>
#include <QString>

class AppEnv;
class MathCoreService;
class ReceiptItem;

// Moves the client's n-plus-one counters by `items`: a sale (`sign` +1) or a
// return (-1). Reads and writes the counters on the calling pool thread inside
// the caller's transaction, waiting for each step; a failure throws.
void movePromotionCounters(MathCoreService *math, const QString &clientUuid, const QList<ReceiptItem> &items,
                           int sign);
