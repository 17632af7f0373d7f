#pragma once

#include <QSqlDatabase>

// A write transaction on `db` that takes the write lock at once (waiting for
// another writer as DbTuning::beginImmediateWaiting does) and rolls back
// unless committed. Begin and commit failures are thrown as DBException.
//
// It announces its commit as every write transaction of the point database
// does (AfterCommit): what waits for the stored change (the journal's count
// of waiting rows, a list model's rows) runs right after the commit, on this
// thread, and is dropped on a rollback, never read while the change is not
// yet stored.
class ImmediateTransaction
{
public:
    explicit ImmediateTransaction(QSqlDatabase db);
    ~ImmediateTransaction();
    ImmediateTransaction(const ImmediateTransaction &) = delete;
    ImmediateTransaction &operator=(const ImmediateTransaction &) = delete;

    void commit();

private:
    void rollback();

    QSqlDatabase m_db;
    bool m_done = false;
};
