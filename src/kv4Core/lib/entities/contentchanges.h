#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The records of a recomputed list worth saving: each one that has no stored
// partner (the first stored record with its uuid) or whose partner differs in
// content (sameContent), in the recomputed list's order. A record whose
// recomputation changed only what sameContent leaves out (the update time, the
// change mask, the discount uuid of an item) is neither saved nor journalled.
// contentChanges tells it for each recomputed record, in its order.
template <typename T>
QList<bool> contentChanges(const QList<T> &recomputed, const QList<T> &stored)
{
    QHash<QString, const T *> byUuid;
    byUuid.reserve(stored.size());
    // The first stored record of each uuid is its partner.
    for (const T &candidate : stored) {
        const QString uuid = candidate.uuidValue();
        if (!byUuid.contains(uuid))
            byUuid.insert(uuid, &candidate);
    }
    QList<bool> changed;
    changed.reserve(recomputed.size());
    for (const T &entity : recomputed) {
        const T *partner = byUuid.value(entity.uuidValue(), nullptr);
        changed << (!partner || !partner->sameContent(entity));
    }
    return changed;
}

template <typename T>
QList<T> changedContent(const QList<T> &recomputed, const QList<T> &stored)
{
    const QList<bool> worth = contentChanges(recomputed, stored);
    QList<T> changed;
    for (qsizetype i = 0; i < recomputed.size(); ++i)
        if (worth.at(i))
            changed << recomputed.at(i);
    return changed;
}
