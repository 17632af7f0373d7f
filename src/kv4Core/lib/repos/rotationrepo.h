#pragma once

#include <QFuture>

#include <atomic>

// The retention purges that belong to no list model.
//
// removeOldOrders(days): an order is old when it is closed or deleted, its
// last change (closed_at, else deleted_at, updated_at, created_at) lies more
// than `days` days back, its shift is not open, and no unsent journal row
// (sync or http_sync) names any of its records (OrderTables): nothing the
// back office has not received is ever deleted. With it
// go all its records (OrderTables: receipts, their items, the items' recipe
// changes and kitchen times, the receipts' payments and fiscal records, its
// delivery and its age-check records) and the note that a call about it
// reached the back office. Orders go in batches, each batch in one immediate
// transaction, so a kill leaves whole orders and the write lock is never
// held long. These deletions are local housekeeping and are not journalled.
// A day count below 1 is refused (nothing is deleted). Once `*stop` is set
// the purge ends between two batches (logged as stopped); the orders left go
// in a later pass. After the last batch the records of those tables whose
// order is gone (a late reply about an order removed by hand) go once they
// are as old and not waiting to be sent; then the marks of records removed by hand
// longer ago than `days` go too (RemovalMarks), with the note of their orders'
// calls that reached the back office.
//
// removeOrphanMaxLogs(): the age-check records whose order is gone.
//
// compact: see below.
//
// The purges give the number of rows (orders, records) deleted; a failure arrives
// as DBException.
class RotationRepo
{
public:
    RotationRepo() = delete;

    static QFuture<int> removeOldOrders(int days, int batchSize = 200, const std::atomic_bool *stop = nullptr);
    static QFuture<int> removeOrphanMaxLogs();
    // Gives the point database's (or the logs database's) free pages back to
    // the disk with VACUUM when at least `minFreePages` are free and they make
    // up at least `minPercent` of its pages, then empties the write-ahead log;
    // true when it ran.
    static QFuture<bool> compact(int minFreePages, int minPercent, bool logs = false);
};
