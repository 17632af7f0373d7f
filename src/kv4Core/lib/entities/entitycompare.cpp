/*
 * Decides whether two records of one type carry the same content by walking the properties of
 * their shared meta-object and stopping at the first difference.
 */
#include "entitycompare.h"

#include "syncentityv2.h"

#include <QMetaProperty>

namespace EntityCompare {

namespace {

// Looking at the type of `a` is enough, as both values come from the same property.
bool equalValues(const QVariant &a, const QVariant &b)
{
    // The comparison is exact: 0.1 + 0.2 differs from 0.3 unless both were rounded first.
    if (a.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a == b;
}

bool skipped(const char *name, std::initializer_list<const char *> skip)
{
    if (qstrcmp(name, "updated_at") == 0)
        return true;
    for (const char *other : skip) {
        if (qstrcmp(name, other) == 0)
            return true;
    }
    return false;
}

} // namespace

bool sameContent(const SyncEntityV2 &a, const SyncEntityV2 &b, std::initializer_list<const char *> skip)
{
    const QMetaObject *meta = a.entityMeta();
    Q_ASSERT(meta == b.entityMeta());
    // These two are compared before the loop, so naming them in `skip` does not exclude them.
    if (a.uuidValue() != b.uuidValue() || a.createdAtValue() != b.createdAtValue())
        return false;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (skipped(property.name(), skip))
            continue;
        if (!equalValues(property.readOnGadget(a.gadgetAddress()), property.readOnGadget(b.gadgetAddress())))
            return false;
    }
    return true;
}

} // namespace EntityCompare
