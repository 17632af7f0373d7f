#pragma once

#include "entities/receiptitem.h"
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
inline QStringList uuidsOf(const ReceiptItem &line)
{
    return {line.uuid};
}
inline QStringList uuidsOf(const QList<ReceiptItem> &lines)
{
    QStringList uuids;
    for (const ReceiptItem &line : lines)
        uuids << line.uuid;
    return uuids;
}
} // namespace WriteAndJournalDetail

// Writes one record or a list with the bulk upsert, then journals it, each
// waited for on the calling thread (a flow body's pool thread, inside its
// transaction); a failure leaves as its exception. A change of a versioned
// record is stamped later than the version it replaces, and journalled as
// stamped. The receipt lines written are noted as this terminal's own.
template <typename T>
void writeAndJournal(SyncModel &journal, const T &records)
{
    if constexpr (VersionedEntity<typename WriteAndJournalDetail::RecordOf<T>::type>) {
        T stamped = records;
        EntityRepo::insertChange(stamped);
        journal.insert(stamped).waitForFinished();
        if constexpr (std::is_same_v<typename WriteAndJournalDetail::RecordOf<T>::type, ReceiptItem>)
            journal.ownLines().note(WriteAndJournalDetail::uuidsOf(stamped));
    } else {
        EntityRepo::insert(records).waitForFinished();
        journal.insert(records).waitForFinished();
    }
}
