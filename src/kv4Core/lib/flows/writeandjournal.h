#pragma once

#include "models/syncmodel/syncmodel.h"
#include "repos/entityrepo.h"

// Writes one record or a list with the bulk upsert, then journals it, each
// waited for on the calling thread (a flow body's pool thread, inside its
// transaction); a failure leaves as its exception.
template <typename T>
void writeAndJournal(SyncModel &journal, const T &records)
{
    EntityRepo::insert(records).waitForFinished();
    journal.insert(records).waitForFinished();
}
