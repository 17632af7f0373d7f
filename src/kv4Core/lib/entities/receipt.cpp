#include "receipt.h"

#include "entities/entitycompare.h"

QString Receipt::tableName() const { return QStringLiteral("receipt"); }

bool Receipt::sameContent(const Receipt &other) const { return EntityCompare::sameContent(*this, other); }

bool Receipt::operator==(const Receipt &other) const
{
    return uuid == other.uuid && updated_at == other.updated_at;
}
