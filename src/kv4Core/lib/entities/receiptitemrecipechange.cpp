#include "receiptitemrecipechange.h"

#include "entities/entitycompare.h"

QString ReceiptItemRecipeChange::tableName() const { return QStringLiteral("receipt_item_recipe_change"); }

bool ReceiptItemRecipeChange::sameContent(const ReceiptItemRecipeChange &other) const
{
    return EntityCompare::sameContent(*this, other);
}
