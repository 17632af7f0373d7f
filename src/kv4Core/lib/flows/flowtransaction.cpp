#include "flowtransaction.h"

#include "models/syncmodel/syncmodel.h"
#include "shared/asyncsqlquery/statementstop.h"
#include "shared/dbexception.h"
#include "shared/writeorder/writeorder.h"
#include "shared/dbtuning/aftercommit.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QDeadlineTimer>
#include <QRecursiveMutex>
#include <QScopeGuard>
#include <QSqlError>

#include <atomic>
#include <utility>

namespace {

// The flows of this process write one after another: a flow waits here for
// its turn, woken when the one before it has finished, instead of polling the
// database's lock with the others until one of them gives up.
QRecursiveMutex &writeTurn()
{
    static QRecursiveMutex turn;
    return turn;
}

// The threads waiting for the turn now.
std::atomic<int> turnWaiters{0};

// Waits for the turn up to the write bound; a stop of this thread's work ends the wait.
bool takeWriteTurn()
{
    constexpr int SliceMs = 20;
    if (writeTurn().tryLock())
        return true;
    const QDeadlineTimer limit(DbTuning::writeWaitMs());
    ++turnWaiters;
    const auto waited = qScopeGuard([] { --turnWaiters; });
    while (!writeTurn().tryLock(SliceMs)) {
        if (limit.hasExpired() || StatementStop::requested())
            return false;
    }
    return true;
}

// The transaction open on the calling thread.
thread_local FlowTransaction *openOnThisThread = nullptr;

QSqlError transactionError(const QSqlError &error)
{
    return QSqlError(error.driverText(), error.databaseText(), QSqlError::TransactionError, error.nativeErrorCode());
}

} // namespace

FlowTransaction::FlowTransaction(SyncModel &journal)
    : m_db(ThreadConnectionRegistry::instance()->database()), m_journal(journal)
{
    if (!ThreadConnectionRegistry::isMainThread()) {
        if (!takeWriteTurn())
            throw DBException(QSqlError(QStringLiteral("Unable to begin transaction"),
                                        QStringLiteral("database is locked"), QSqlError::TransactionError,
                                        QStringLiteral("5")));
        m_hasTurn = true;
    }
    const QSqlError error = DbTuning::beginImmediate(m_db);
    if (error.isValid()) {
        giveUpTurn();
        throw DBException(transactionError(error));
    }
    m_open = true;
    m_change.emplace();
    m_outer = std::exchange(openOnThisThread, this);
    m_journal.holdAnnouncements();
    AfterCommit::opened();
}

FlowTransaction::~FlowTransaction()
{
    if (m_open)
        rollback();
    giveUpTurn();
    if (openOnThisThread == this)
        openOnThisThread = m_outer;
}

int FlowTransaction::waitingForTurn()
{
    return turnWaiters.load();
}

void FlowTransaction::afterCommit(std::function<void()> publish)
{
    if (FlowTransaction *open = openOnThisThread; open && open->m_open)
        open->m_afterCommit << std::move(publish);
    else
        publish();
}

void FlowTransaction::commit()
{
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        KV_LOG(LogWarning, "FlowTransaction::commit",
               "[DB] op=commit status=error conn=" << m_db.connectionName() << " err=" << error.text().trimmed());
        rollback();
        giveUpTurn();
        throw DBException(error);
    }
    m_open = false;
    openOnThisThread = m_outer;
    // From here on the flow's caller hears success, whatever becomes of the order.
    WriteOrder::markCommitted();
    // What is stored is stored: a step that throws is logged, and the steps
    // after it, the turn, the held journal rows and the models' steps still
    // have their due.
    for (const std::function<void()> &publish : std::exchange(m_afterCommit, {}))
        AfterCommit::runStored(publish);
    giveUpTurn();
    m_journal.releaseHeld();
    AfterCommit::committed();
}

void FlowTransaction::rollback()
{
    m_open = false;
    m_afterCommit.clear();
    if (openOnThisThread == this)
        openOnThisThread = m_outer;
    m_journal.dropHeld();
    AfterCommit::rolledBack();
    if (!m_db.rollback())
        KV_LOG(LogWarning, "FlowTransaction::rollback",
               "[DB] op=rollback status=error conn=" << m_db.connectionName()
                                                     << " err=" << m_db.lastError().text().trimmed());
}

void FlowTransaction::giveUpTurn()
{
    if (std::exchange(m_hasTurn, false))
        writeTurn().unlock();
}
