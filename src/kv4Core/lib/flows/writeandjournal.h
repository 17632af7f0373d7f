#pragma once

#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "models/syncmodel/syncmodel.h"
#include "repos/entityrepo.h"

#include <type_traits>

namespace WriteAndJournalDetail {
template <typename T>
struct RecordOf
{
    using type = T;
};
template <typename T>
struct RecordOf<QList<T>>
{
    using type = T;
};
// The records of `records` this write creates: a new record's version is the
// second it was created in (both are the second the change began).
template <typename T>
QStringList createdOf(const QList<T> &records)
{
    QStringList uuids;
    for (const T &record : records)
        if (record.created_at == record.updatedAtValue())
            uuids << record.uuid;
    return uuids;
}
template <typename T>
QStringList createdOf(const T &record)
{
    return createdOf(QList<T>{record});
}
// The records whose uuids this terminal notes as its own lines and modifiers (OwnLines).
template <typename T>
inline constexpr bool isLineRecord = std::is_same_v<T, ReceiptItem> || std::is_same_v<T, ReceiptItemRecipeChange>;
} // namespace WriteAndJournalDetail

// Writes one record or a list with the bulk upsert, then journals it, each
// waited for on the calling thread (a flow body's pool thread, inside its
// transaction); a failure leaves as its exception. A change of a versioned
// record is stamped later than the version it replaces, and journalled as
// stamped. The receipt lines and modifiers it creates are noted as this terminal's own.
template <typename T>
void writeAndJournal(SyncModel &journal, const T &records)
{
    if constexpr (VersionedEntity<typename WriteAndJournalDetail::RecordOf<T>::type>) {
        T stamped = records;
        EntityRepo::insertChange(stamped);
        journal.insert(stamped).waitForFinished();
        if constexpr (WriteAndJournalDetail::isLineRecord<typename WriteAndJournalDetail::RecordOf<T>::type>)
            journal.ownLines().note(WriteAndJournalDetail::createdOf(stamped));
    } else {
        EntityRepo::insert(records).waitForFinished();
        journal.insert(records).waitForFinished();
    }
}
