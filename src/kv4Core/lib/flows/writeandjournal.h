#pragma once

#include "models/syncmodel/syncmodel.h"
#include "repos/entityrepo.h"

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
} // namespace WriteAndJournalDetail

// Writes one record or a list with the bulk upsert, then journals it, each
// waited for on the calling thread (a flow body's pool thread, inside its
// transaction); a failure leaves as its exception. A change of a versioned
// record is stamped later than the version it replaces, and journalled as
// stamped.
template <typename T>
void writeAndJournal(SyncModel &journal, const T &records)
{
    if constexpr (VersionedEntity<typename WriteAndJournalDetail::RecordOf<T>::type>) {
        T stamped = records;
        EntityRepo::insertChange(stamped);
        journal.insert(stamped).waitForFinished();
    } else {
        EntityRepo::insert(records).waitForFinished();
        journal.insert(records).waitForFinished();
    }
}
