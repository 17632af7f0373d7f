#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The one catalogue of what the synchronisation exchanges: every replicated
// table appears once, with the exchanges it takes part in, and so does every
// REST resource of the back-office replay. Every other list of tables is read
// from here; adding a table is one line in synctables.cpp.
namespace SyncTables {

enum Role : unsigned {
    // Asked for in "/v2/sync-db" and written from its reply by the table writer.
    BackOffice = 1u << 0,
    // Read whole for another terminal's initDB request; written whole from an initDB answer.
    InitDbServed = 1u << 1,
    // Asked for in this terminal's own initDB request.
    InitDbAsked = 1u << 2,
    // A peer's changes of it are journalled for the back office.
    Journalled = 1u << 3,
    // Merged row by row by the entities updater when a peer's change set carries it.
    Merged = 1u << 4,
    // A REST resource of the replay of queued calls (not a table).
    Rest = 1u << 5,
    // An order table merged by the one order of versions (VersionOrder) on
    // every path (a peer's change set, the initial load, the back office's
    // reply, streamed or not, the emulator), and journalled whole: a change
    // carries every stored field of the record as it is after it. The one
    // mark of it: every path asks VersionOrder::applies, which reads it.
    Versioned = 1u << 6,
};

struct Entry
{
    const char *name;
    unsigned roles;
    // The path of a REST resource under the back office's address.
    const char *restPath = nullptr;
};

// Every entry, in catalogue order: parents before the tables that refer to them.
const QList<Entry> &all();
// The names with `role`, in catalogue order.
const QStringList &names(Role role);
// Whether `name` takes part in at least one of `roles`.
bool has(const QString &name, unsigned roles);
// The path of the REST resource `name`; empty for any other name.
QString restPath(const QString &name);
// A table a peer's change set may carry: merged, journalled or replicated whole.
inline bool carriedInChangeSets(const QString &name)
{
    return has(name, Merged | Journalled | InitDbServed);
}

} // namespace SyncTables
