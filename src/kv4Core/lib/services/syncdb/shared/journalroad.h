#pragma once

#include "entities/sync.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <optional>

// The road of a change journal row (`sync`) from this terminal to the back
// office, and the one rule that moves it. A row is in one place at a time:
// - Unsent: waiting here, counted for staff, to go by the first road free;
// - ToBackOffice: in a request of this terminal's own exchange;
// - ToMaster: sent to the master, its answer awaited;
// - Kept: this terminal's own change, stored by the master for the back
//   office, held here for the peers until a download shows the back office
//   holding it; owed by that master, and waiting here again once it is gone;
// - PeerKept: another terminal's change, applied here while not master and
//   held for the peers the same way; owed by the master of the point (its
//   author carries its own copy when the master that stored it is gone), and
//   taken on here only when this terminal becomes master;
// - Held: refused by the back office for its size, retried, still counted;
// - AtBackOffice: done (`is_sync` 1); Superseded: a newer version replaced it.
// ToBackOffice and ToMaster live in memory only (they are stored as Unsent):
// a restart, which ends every request under way, brings the row back to
// Unsent by itself, so nothing is ever stranded on a road no one walks.
//
// `next` is the whole rule; every part of the synchronisation that moves a
// row asks it (through `take` for the roads in memory, through the journal's
// statements for the stored places), so two roads never carry one row at once.
class JournalRoad
{
public:
    enum class Place { Unsent, ToBackOffice, ToMaster, Kept, PeerKept, Held, AtBackOffice, Superseded };
    enum class Event {
        // This terminal's exchange puts it into a request.
        ExchangeTakes,
        // The exchange's answer came: the back office has it.
        BackOfficeTook,
        // The back office refused it for its size.
        BackOfficeRefused,
        // The exchange ended without an answer.
        ExchangeEnded,
        // Sent to the master, which is to answer.
        OfferedToMaster,
        // The master answered that it stored it for the back office.
        MasterStored,
        // The master refused it, or its answer will never come (link gone, master changed).
        MasterRefused,
        // The master that stored it is no longer the master this terminal follows.
        KeeperGone,
        // This terminal is master now: it owes the back office every row it holds.
        BecameMaster,
        // A download shows the back office holding the record at the row's version or later.
        BackOfficeHolds,
        // A newer version of the record from elsewhere replaced it.
        Replaced,
        // Another terminal's change, applied here while not master.
        TakenFromPeer,
    };

    // Where a row of a table in `from` goes on `event`; none when the event
    // does not move it. `returned`: the back office returns the row's table in
    // its downloads, so a download can clear a kept row (SyncTables::BackOffice).
    static std::optional<Place> next(Place from, Event event, bool returned);
    // Whether rows of `table` may be kept: only what a download can clear.
    static bool returned(const QString &table);
    // The `is_sync` of a place, and the place of an `is_sync`.
    static int stored(Place place);
    static Place place(int isSync);

    // Of `rows` (read as waiting: unsent or held), those this road may take
    // now by `event` (ExchangeTakes or OfferedToMaster), noted as on it; the
    // others are on the other road already.
    QList<Sync> take(const QList<Sync> &rows, Event event);
    // These rows leave the road in memory `road` (ToBackOffice or ToMaster):
    // their stored place is the truth again. A row on the other road stays there.
    void leave(const QList<QString> &uuids, Place road);
    // The rows on a road in memory.
    int onTheirWay() const;

    // What befalls the rows kept here now that this terminal follows `master`
    // (empty: this terminal is master itself), when the master that stored
    // them is another one: KeeperGone. At a start that master is unknown:
    // rows kept then are released at the first master followed, and, when
    // that is this terminal itself, only after a pause (MasterDuty, which
    // then takes every kept row on: BecameMaster).
    std::optional<Event> follow(const QString &master);
    // The stored places a row leaves for Unsent on `event` (KeeperGone or BecameMaster).
    static QList<int> releasedBy(Event event);

private:
    mutable QMutex m_mutex;
    QHash<QString, Place> m_onTheWay;
    // The master the kept rows are owed to; none while unknown.
    std::optional<QString> m_keeper;
};
