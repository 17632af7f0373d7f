#pragma once

#include "repos/versionclock.h"

#include <QList>
#include <QSqlDatabase>

#include <functional>
#include <optional>

class SyncModel;

// The immediate write transaction of one flow body, on the calling pool
// thread's connection. Opening takes the database's write lock at once: the
// flows of this process take turns for it, and a lock held by another process
// is waited for (DbTuning::beginImmediateWaiting). A begin that fails is
// thrown, so a flow never goes on writing outside its transaction. Journal rows written while it is open are counted and announced
// to the peers only after the commit, and the steps a list model keeps for
// the commit (AfterCommit) run then, or are dropped on a rollback. A failed commit is rolled back and
// thrown. Destroyed without a commit (a failure, any exception) it rolls back
// and forgets the rows it held.
class FlowTransaction
{
public:
    // Throws DBException when "BEGIN IMMEDIATE" fails.
    explicit FlowTransaction(SyncModel &journal);
    ~FlowTransaction();
    FlowTransaction(const FlowTransaction &) = delete;
    FlowTransaction &operator=(const FlowTransaction &) = delete;

    // Commits, runs what `afterCommit` kept (while this process's flows still
    // wait for their turn), then announces the held journal rows. Throws
    // DBException when the commit fails (after the rollback).
    void commit();

    // Keeps `publish` to run once this transaction is committed, before the
    // next flow of this process takes its turn to write: that flow sees what
    // it published. A rollback drops it. Outside a transaction of this
    // thread, `publish` runs at once.
    static void afterCommit(std::function<void()> publish);

    // How many threads of this process wait for their turn to write now.
    static int waitingForTurn();

private:
    void rollback();
    void giveUpTurn();

    // The change's one time: the second the write began, once the turn and
    // the database's lock are taken (unless an outer change began it before).
    std::optional<VersionClock::ChangeScope> m_change;
    QSqlDatabase m_db;
    SyncModel &m_journal;
    bool m_open = false;
    bool m_hasTurn = false;
    QList<std::function<void()>> m_afterCommit;
    // The transaction open on this thread before this one, if any.
    FlowTransaction *m_outer = nullptr;
};
