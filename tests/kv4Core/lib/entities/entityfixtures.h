#pragma once

#include "entities/syncentityv2.h"
#include "entities/syncentityv3.h"
#include "logic/querypattern.h"

#include <QMetaProperty>

#include <type_traits>

// Test fixtures for entities: records with every field set, and reads of what
// the database holds.
namespace EntityFixtures {

// Text from outside: quotes, SQL and a placeholder that must all be stored verbatim.
inline QString hostileText(const QString &field)
{
    return field + QStringLiteral(" it's'); DROP TABLE `order`; -- %1 ?");
}

// A record of a gadget entity with every property set to a distinct non-default
// value (texts hostile), its uuid and its two times set.
template <typename T>
T filledEntity(const QString &uuid)
{
    T entity;
    const QMetaObject &meta = T::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const int n = i - meta.propertyOffset();
        QVariant value;
        switch (property.typeId()) {
        case QMetaType::QString: value = hostileText(QLatin1String(property.name())); break;
        case QMetaType::Int: value = (n % 2 ? -1 : 1) * (n + 1); break;
        case QMetaType::LongLong: value = qlonglong(4102444800LL + n); break; // after 2038
        case QMetaType::Bool: value = true; break;
        case QMetaType::Double: value = n + 0.25; break;
        default: break;
        }
        property.writeOnGadget(&entity, value);
    }
    entity.setUuid(uuid);
    if constexpr (std::is_base_of_v<SyncEntityV3, T>) {
        entity.setCreatedAt(QStringLiteral("2024-01-02T03:04:05.006+00:00"));
        entity.setUpdatedAt(QStringLiteral("2024-01-02T03:04:07.000Z"));
    } else {
        entity.setCreatedAt(1700000100);
        entity.setUpdatedAt(1700000200);
    }
    return entity;
}

// Every row the statement gives, read into entities (waits for the pool).
template <typename T>
QList<T> readAll(const QString &sql, const QVariantList &binds = {})
{
    return QueryPattern::list<T>(sql, binds).result();
}

// Every field of a record as one line: each property, texts with their null
// state, then the uuid, the base's own times and the change mask.
template <typename T>
QString fieldsText(const T &record)
{
    QStringList fields;
    const QMetaObject &meta = T::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QVariant value = meta.property(i).readOnGadget(&record);
        const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
        fields << QStringLiteral("%1=%2%3").arg(QLatin1String(meta.property(i).name()), value.toString(),
                                               nullText ? QStringLiteral("(null)") : QString());
    }
    const SyncEntityV2 &base = record;
    fields << QStringLiteral("uuid=%1%2").arg(base.uuid, base.uuid.isNull() ? QStringLiteral("(null)") : QString());
    fields << QStringLiteral("base=%1,%2 mask=%3").arg(base.created_at).arg(base.updated_at).arg(base.changedMask);
    return fields.join(QLatin1Char(' '));
}

} // namespace EntityFixtures
