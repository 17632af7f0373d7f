/*
 * Turns each state it is handed into catch-ups to start or stop, by comparing the current links
 * with those a catch-up was already started on. setState stores role and links and runs evaluate,
 * which keeps m_caughtUpOn in step with m_catchUps; confirm and toSend pass straight to the
 * catch-ups. A single-shot timer, started on becoming master, leads to releaseKept.
 */
#include "masterduty.h"

#include "models/syncmodel/syncmodel.h"
#include "shared/logmessage.h"

MasterDuty::MasterDuty(SyncModel *journal, SendBatch sendBatch, SendRows sendRows, QObject *parent)
    : QObject(parent), m_journal(journal), m_sendBatch(std::move(sendBatch)), m_catchUps(journal)
{
    m_releaseKept.setSingleShot(true);
    m_releaseKept.setInterval(ReleaseKeptMs);
    connect(&m_releaseKept, &QTimer::timeout, this, [this] {
        if (m_master)
            releaseKept();
    });
    connect(&m_catchUps, &PeerCatchUps::finished, this,
            [this, sendRows = std::move(sendRows)](const QString &peer, const QList<Sync> &notCarried) {
                if (!notCarried.isEmpty() && m_master && m_links.contains(peer))
                    sendRows(peer, notCarried);
            });
}

void MasterDuty::setState(bool master, const QHash<QString, quint64> &links)
{
    // Worked out before m_master is overwritten: only the step from not master to master starts
    // the timer, so later link changes do not put the release off.
    const bool becameMaster = master && !m_master;
    m_master = master;
    m_links = links;
    evaluate(becameMaster);
}

void MasterDuty::stop()
{
    m_master = false;
    m_links.clear();
    // With the serials forgotten, the next setState as master catches up every linked peer again,
    // even over an unchanged link.
    m_caughtUpOn.clear();
    m_catchUps.stopAll();
    m_releaseKept.stop();
}

void MasterDuty::evaluate(bool becameMaster)
{
    if (!m_master) {
        m_caughtUpOn.clear();
        m_catchUps.stopAll();
        m_releaseKept.stop();
        return;
    }
    if (becameMaster)
        m_releaseKept.start();
    // A peer no longer linked, or linked anew: its catch-up ends.
    for (auto it = m_caughtUpOn.begin(); it != m_caughtUpOn.end();) {
        // A peer noted on link 3 and now on link 4 differs, so its entry goes and the loop below
        // starts it afresh on 4.
        if (m_links.value(it.key()) == it.value()) {
            ++it;
            continue;
        }
        m_catchUps.stop(it.key());
        it = m_caughtUpOn.erase(it);
    }
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        if (m_caughtUpOn.contains(it.key()))
            continue;
        const QString peer = it.key();
        // The entry outlives the catch-up, so a later setState with the same serial does not start
        // it again.
        m_caughtUpOn.insert(peer, it.value());
        KV_LOG(LogDebug, "MasterDuty::evaluate",
               "[SYNC][WEBSOCKET] op=unsynced_backlog status=start id=" << peer << " link=" << it.value());
        m_catchUps.start(peer, [this, peer](const QList<Sync> &rows) { return m_sendBatch(peer, rows); });
    }
}

void MasterDuty::releaseKept()
{
    KV_LOG(LogDebug, "MasterDuty::releaseKept", "[SYNC][WEBSOCKET] op=kept status=for-back-office");
    // After the change sets submitted before (journalled as kept while this
    // terminal was not master), a slice at a time among the later writes.
    static_cast<void>(m_journal->releaseKept(JournalRoad::Event::BecameMaster));
}

bool MasterDuty::confirm(const QString &peer, const QString &requestId, bool ok)
{
    return m_catchUps.confirm(peer, requestId, ok);
}

QList<Sync> MasterDuty::toSend(const QString &peer, const QList<Sync> &rows)
{
    return m_catchUps.toSend(peer, rows);
}
