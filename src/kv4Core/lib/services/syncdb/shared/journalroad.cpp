#include "journalroad.h"

#include "repos/syncrepo.h"
#include "services/syncdb/shared/synctables.h"

#include <QMutexLocker>

std::optional<JournalRoad::Place> JournalRoad::next(Place from, Event event, bool returned)
{
    // Stored by the master, a row stays here only while a download can clear it.
    const Place keptOrDone = returned ? Place::Kept : Place::AtBackOffice;
    const Place peerKeptOrDone = returned ? Place::PeerKept : Place::AtBackOffice;
    switch (from) {
    case Place::Unsent:
        switch (event) {
        case Event::ExchangeTakes: return Place::ToBackOffice;
        case Event::OfferedToMaster: return Place::ToMaster;
        case Event::TakenFromPeer: return peerKeptOrDone;
        case Event::Replaced: return Place::Superseded;
        default: return std::nullopt;
        }
    case Place::Held:
        switch (event) {
        case Event::ExchangeTakes: return Place::ToBackOffice;
        case Event::Replaced: return Place::Superseded;
        default: return std::nullopt;
        }
    case Place::ToBackOffice:
        switch (event) {
        case Event::BackOfficeTook: return Place::AtBackOffice;
        case Event::BackOfficeRefused: return Place::Held;
        // Back where it is stored: unsent, or held for a held row's retry.
        case Event::ExchangeEnded: return Place::Unsent;
        case Event::Replaced: return Place::Superseded;
        default: return std::nullopt;
        }
    case Place::ToMaster:
        switch (event) {
        // Queued for the master as it was journalled, then sent (or sent again).
        case Event::OfferedToMaster: return Place::ToMaster;
        case Event::MasterStored: return keptOrDone;
        case Event::MasterRefused: return Place::Unsent;
        case Event::Replaced: return Place::Superseded;
        default: return std::nullopt;
        }
    case Place::Kept:
        switch (event) {
        case Event::BackOfficeHolds: return Place::AtBackOffice;
        case Event::KeeperGone:
        case Event::BecameMaster: return Place::Unsent;
        default: return std::nullopt;
        }
    case Place::PeerKept:
        // Its author, or the new master, carries it when the keeper is gone:
        // carried from here as well, it would reach its author again as news.
        switch (event) {
        case Event::BackOfficeHolds: return Place::AtBackOffice;
        case Event::BecameMaster: return Place::Unsent;
        default: return std::nullopt;
        }
    case Place::AtBackOffice:
    case Place::Superseded:
        return std::nullopt;
    }
    return std::nullopt;
}

bool JournalRoad::returned(const QString &table)
{
    return SyncTables::has(table, SyncTables::BackOffice);
}

int JournalRoad::stored(Place place)
{
    switch (place) {
    case Place::Unsent:
    case Place::ToBackOffice:
    case Place::ToMaster: return SyncRepo::Unsent;
    case Place::Kept: return SyncRepo::Kept;
    case Place::PeerKept: return SyncRepo::PeerKept;
    case Place::Held: return SyncRepo::Held;
    case Place::AtBackOffice: return SyncRepo::Sent;
    case Place::Superseded: return SyncRepo::Superseded;
    }
    return SyncRepo::Unsent;
}

JournalRoad::Place JournalRoad::place(int isSync)
{
    switch (isSync) {
    case SyncRepo::Sent: return Place::AtBackOffice;
    case SyncRepo::Superseded: return Place::Superseded;
    case SyncRepo::Held: return Place::Held;
    case SyncRepo::Kept: return Place::Kept;
    case SyncRepo::PeerKept: return Place::PeerKept;
    default: return Place::Unsent;
    }
}

QList<Sync> JournalRoad::take(const QList<Sync> &rows, Event event)
{
    QList<Sync> taken;
    QMutexLocker lock(&m_mutex);
    for (const Sync &row : rows) {
        // Read as waiting: on a road in memory, or where a waiting row is stored.
        const Place from = m_onTheWay.value(row.uuid, Place::Unsent);
        const std::optional<Place> to = next(from, event, returned(row.name));
        if (!to || (*to != Place::ToBackOffice && *to != Place::ToMaster))
            continue;
        m_onTheWay.insert(row.uuid, *to);
        taken << row;
    }
    return taken;
}

void JournalRoad::leave(const QList<QString> &uuids, Place road)
{
    QMutexLocker lock(&m_mutex);
    for (const QString &uuid : uuids) {
        const auto found = m_onTheWay.constFind(uuid);
        if (found != m_onTheWay.cend() && *found == road)
            m_onTheWay.erase(found);
    }
}

int JournalRoad::onTheirWay() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_onTheWay.size());
}

std::optional<JournalRoad::Event> JournalRoad::follow(const QString &master)
{
    QMutexLocker lock(&m_mutex);
    const std::optional<QString> keeper = std::exchange(m_keeper, master);
    if (keeper ? *keeper == master : master.isEmpty())
        return std::nullopt;
    // Also when this terminal is master now: the others' rows it keeps wait
    // for MasterDuty's pause (BecameMaster), in which its exchange sees which
    // of them the lost master gave the back office already.
    return Event::KeeperGone;
}

QList<int> JournalRoad::releasedBy(Event event)
{
    QList<int> states;
    for (const Place place : {Place::Kept, Place::PeerKept}) {
        if (next(place, event, true) == Place::Unsent)
            states << stored(place);
    }
    return states;
}
