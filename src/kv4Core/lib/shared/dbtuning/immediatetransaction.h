#pragma once

#include <QSqlDatabase>

// A write transaction on `db` that takes the write lock at once (waiting for
// another writer as DbTuning::beginImmediateWaiting does) and rolls back
// unless committed. Begin and commit failures are thrown as DBException.
class ImmediateTransaction
{
public:
    explicit ImmediateTransaction(QSqlDatabase db);
    ~ImmediateTransaction();
    ImmediateTransaction(const ImmediateTransaction &) = delete;
    ImmediateTransaction &operator=(const ImmediateTransaction &) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_done = false;
};
