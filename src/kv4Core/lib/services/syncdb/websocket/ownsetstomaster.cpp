#include "ownsetstomaster.h"

#include "models/syncmodel/syncmodel.h"
#include "services/syncdb/websocket/websocketmessagekeys.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QTimer>

#include <utility>

#include <algorithm>

OwnSetsToMaster::OwnSetsToMaster(SyncModel *journal, Link link, QObject *parent)
    : QObject(parent), m_journal(journal), m_link(std::move(link)), m_backlog(journal)
{
    connect(&m_outbox, &SyncOutbox::due, this, &OwnSetsToMaster::flush);
    connect(&m_backlog, &UnsentBacklog::finished, this, &OwnSetsToMaster::onBacklogFinished);
}

OwnSetsToMaster::~OwnSetsToMaster()
{
    leaveEveryRoad();
}

void OwnSetsToMaster::leaveEveryRoad()
{
    // No answer will come, nor a quiet period: these rows are free for the exchange.
    forgetSent([](const Sent &) { return true; });
    for (const Sent &refused : std::exchange(m_refused, {}))
        leaveRoad(refused.uuids);
    leaveRoad(m_outbox.take());
}

void OwnSetsToMaster::stop()
{
    leaveEveryRoad();
    m_backlog.stop();
    m_backlogTo.clear();
    m_carryAgain = false;
}

void OwnSetsToMaster::journalled(const QList<Sync> &rows, bool sendEnabled)
{
    // Not master, a new row is the master's to take to the back office from
    // the moment it is journalled: this terminal's exchange leaves it alone
    // while it waits for the quiet period and for the master's answer.
    const bool toMaster = !m_link.isMaster() && sendEnabled;
    m_outbox.add(toMaster ? m_journal->road().take(rows, JournalRoad::Event::OfferedToMaster) : rows, sendEnabled);
}

void OwnSetsToMaster::flush()
{
    const QList<Sync> rows = m_outbox.take();
    if (rows.isEmpty())
        return;
    if (m_link.isMaster()) {
        leaveRoad(rows);
        m_link.broadcast(rows);
    } else if (m_backlog.running()) {
        // The backlog reads them from the journal and takes them on its way.
        leaveRoad(rows);
        m_backlog.hold(rows);
    } else {
        // The rows the backlog carried leave the road here; the others are taken on it again as they go.
        const QList<Sync> left = m_backlog.notCarried(rows);
        if (left.size() != rows.size())
            leaveRoad(rows);
        if (!left.isEmpty())
            sendRowsTo(left, m_link.master());
    }
}

void OwnSetsToMaster::onBacklogFinished(const QList<Sync> &notCarried)
{
    // The rows journalled while the backlog ran and not carried by it go on as new ones.
    if (!notCarried.isEmpty() && !m_link.isMaster())
        sendRowsTo(notCarried, m_link.master());
    if (m_carryAgain)
        QTimer::singleShot(RefusedResendMs, this, [this] { carryAgain(); });
}

void OwnSetsToMaster::followMaster()
{
    const QString master = m_link.master();
    // The kept rows are owed by the master that stored them: when this
    // terminal follows another one (or is master itself after one it knew),
    // its own are unsent again, counted here, and carried by the backlog
    // below or by this terminal's own exchange. The others' rows stay owed by
    // the master of the point: their author carries its own copy, and a copy
    // carried from here would reach it again as news.
    const std::optional<JournalRoad::Event> keeperGone = m_journal->road().follow(master);
    QFuture<void> released = QtFuture::makeReadyFuture();
    if (keeperGone) {
        KV_LOG(LogDebug, "OwnSetsToMaster::followMaster",
               "[SYNC][WEBSOCKET] op=kept status=keeper-gone master=" << master);
        released = m_journal->releaseKept(*keeperGone);
    }
    if (master == m_backlogTo)
        return;
    m_backlog.stop();
    m_backlogTo = master;
    if (master.isEmpty())
        return;
    // What was sent to this master over an earlier link will not be answered:
    // the backlog carries those rows again, in journal order.
    forgetSent([&](const Sent &sent) { return sent.to == master; });
    if (!keeperGone) {
        startBacklog(master);
        return;
    }
    // Started once the kept rows released are unsent, so that it reads them.
    ++m_releasing;
    FutureRelay::whenFinished(this, released, [this, master](QFuture<void>) {
        --m_releasing;
        if (m_backlogTo == master && !m_backlog.running())
            startBacklog(master);
    });
}

void OwnSetsToMaster::relinked(const QString &id)
{
    // The master on a new link hears the backlog from its beginning: what went
    // over the old link may not have reached it.
    if (id != m_backlogTo)
        return;
    m_backlog.stop();
    m_backlogTo.clear();
}

void OwnSetsToMaster::startBacklog(const QString &master)
{
    KV_LOG(LogDebug, "OwnSetsToMaster::startBacklog",
           "[SYNC][WEBSOCKET] op=unsynced_backlog status=start master=" << master);
    m_backlog.start([this, master](const QList<Sync> &rows) { return sendRowsTo(rows, master); },
                    [this] { return rowsInFlight(); });
}

void OwnSetsToMaster::carryAgainLater()
{
    if (std::exchange(m_carryAgain, true))
        return;
    QTimer::singleShot(RefusedResendMs, this, [this] { carryAgain(); });
}

void OwnSetsToMaster::carryAgain()
{
    // A backlog running looks again once it is done.
    if (!m_carryAgain || m_backlog.running())
        return;
    m_carryAgain = false;
    const QString master = m_link.master();
    if (!master.isEmpty() && master == m_backlogTo)
        startBacklog(master);
}

QString OwnSetsToMaster::sendRowsTo(const QList<Sync> &rows, const QString &to)
{
    // Without a master to send them to, the rows stay unsent for the back office.
    if (to.isEmpty() || !m_link.linked(to)) {
        leaveRoad(rows);
        return {};
    }
    // A row in a request of this terminal's own exchange stays on that road.
    const QList<Sync> offered = m_journal->road().take(rows, JournalRoad::Event::OfferedToMaster);
    if (offered.size() < rows.size())
        carryAgainLater();
    Sent sent;
    sent.message = m_link.ownSet(offered);
    sent.requestId = sent.message.value(PeerMessageKey::RequestId).toString();
    sent.uuids = SyncOutbox::uuidsOf(offered);
    sent.to = to;
    m_sent << sent;
    m_link.send(sent.message, to);
    return sent.requestId;
}

QSet<QString> OwnSetsToMaster::rowsInFlight() const
{
    QSet<QString> uuids;
    for (const Sent &sent : m_sent)
        uuids.unite(QSet<QString>(sent.uuids.cbegin(), sent.uuids.cend()));
    return uuids;
}

std::optional<QString> OwnSetsToMaster::sentTo(const QString &requestId) const
{
    const auto found =
        std::find_if(m_sent.cbegin(), m_sent.cend(), [&](const Sent &sent) { return sent.requestId == requestId; });
    return found != m_sent.cend() ? std::optional<QString>(found->to) : std::nullopt;
}

bool OwnSetsToMaster::answered(const QString &requestId, bool ok)
{
    const auto found =
        std::find_if(m_sent.begin(), m_sent.end(), [&](const Sent &sent) { return sent.requestId == requestId; });
    if (found == m_sent.end())
        return false;
    const Sent sent = *found;
    m_sent.erase(found);
    if (ok)
        storedByMaster(sent.uuids);
    // A batch of the backlog goes on with the next one, or is sent again by it.
    if (m_backlog.confirm(requestId, ok)) {
        if (!ok)
            leaveRoad(sent.uuids);
        return true;
    }
    if (!ok)
        resendLater(sent);
    return true;
}

void OwnSetsToMaster::storedByMaster(const QList<QString> &uuids)
{
    // Off the road to the master once their new place is stored, never
    // before: until then the exchange must not take them.
    JournalRoad *road = &m_journal->road();
    FutureRelay::whenFinished(this, m_journal->keep(uuids), [road, uuids](QFuture<void>) {
        road->leave(uuids, JournalRoad::Place::ToMaster);
    });
}

void OwnSetsToMaster::resendLater(const Sent &refused)
{
    // The master could not store them: they stay unsent here and go to the
    // master again after a pause, as they were.
    m_refused << refused;
    QTimer::singleShot(RefusedResendMs, this, [this, requestId = refused.requestId] { resend(requestId); });
}

void OwnSetsToMaster::resend(const QString &requestId)
{
    const auto found = std::find_if(m_refused.begin(), m_refused.end(),
                                    [&](const Sent &sent) { return sent.requestId == requestId; });
    // Gone with a stop: its rows left the road then.
    if (found == m_refused.end())
        return;
    Sent again = *found;
    m_refused.erase(found);
    again.to = m_link.master();
    // Still on the road to the master; with none, free for the exchange.
    if (again.to.isEmpty()) {
        leaveRoad(again.uuids);
        return;
    }
    m_sent << again;
    m_link.send(again.message, again.to);
}

void OwnSetsToMaster::unanswerable()
{
    // The backlog to the master followed next carries these rows in journal order.
    forgetSent([](const Sent &) { return true; });
}

void OwnSetsToMaster::forgetSent(const std::function<bool(const Sent &)> &which)
{
    m_sent.removeIf([&](const Sent &sent) {
        if (!which(sent))
            return false;
        leaveRoad(sent.uuids);
        return true;
    });
}

void OwnSetsToMaster::leaveRoad(const QList<QString> &uuids)
{
    m_journal->road().leave(uuids, JournalRoad::Place::ToMaster);
}

void OwnSetsToMaster::leaveRoad(const QList<Sync> &rows)
{
    leaveRoad(SyncOutbox::uuidsOf(rows));
}
