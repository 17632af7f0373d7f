#pragma once

#include <QFuture>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

class RecordTurn;

// The marks a hard removal leaves on the records it deletes (`removed_record`):
// a row of one of them that the back office sends afterwards and that is no
// newer than the removal (its echo of a change that was on its way when the
// removal was made) is passed over, so the removal stays whatever reply comes
// back later. A mark holds the removal's time, never earlier than the
// record's own last change; a row newer than that (a change made elsewhere
// after the removal) is taken as any other. Every record the removal deletes
// is marked, versioned or not (a receipt's fiscal record comes back in a
// late reply as its receipt does), and every path that writes rows of those
// tables from elsewhere asks them (the entities updater, the table writer).
// A mark goes with the retention purge once its removal is as old as a
// purged order.
class RemovalMarks
{
public:
    // Whether a removal marks the records of `table`: every table of an
    // order's records (OrderTables) but those a removal keeps.
    static bool applies(const QString &table);

    // Marks the order whose turn is held and every record of it that the
    // removal deletes (`applies`), on the calling thread's connection
    // (inside the removal's transaction), at `removedAt` (epoch seconds). Run
    // it while the rows still exist. A turn not held marks nothing and fails.
    static QFuture<void> markOrder(const RecordTurn &turn, qint64 removedAt);

    // The marks of `table` (a name from the caller's own fixed list), looked
    // up on `db`, inside the transaction that writes the incoming rows.
    RemovalMarks(const QSqlDatabase &db, const QString &table);
    // Whether an incoming row of the record `uuid` stamped `updatedAt` is no
    // newer than the record's removal here. Throws DBException.
    bool outdated(const QString &uuid, qint64 updatedAt);

private:
    QSqlQuery m_lookup;
    QString m_table;
    bool m_any = false;
};
