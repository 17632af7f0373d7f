#pragma once

#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"

#include <QList>
#include <QSet>
#include <QString>

// Takes a line's own discount off (the reward of a promotion whose counted
// lines no longer suffice): discount id, uuid, amount and bases cleared, its
// live `modifiers` given back their part of it, the total back to the
// undiscounted amount with the modifiers less the receipt share.
void dropLineDiscount(ReceiptItem &line, QList<ReceiptItemRecipeChange> &modifiers);

// Copies of the lines, except those whose uuid is kept, with their promotion
// link cleared.
QList<ReceiptItem> unlinkedCopies(const QList<ReceiptItem> &lines, const QSet<QString> &keep);
