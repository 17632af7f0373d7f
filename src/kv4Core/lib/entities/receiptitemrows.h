#pragma once

#include "entities/receiptitem.h"

#include <QList>

class QSqlRecord;
class SqliteStatement;

// Reads stored lines straight into their members (RowFields), for the reads
// that take them by the thousand (a merge's settle): the same line the
// generic walk (SyncEntityOps::fromSqlRow) makes of the same row.
namespace ReceiptItemRows {

// Where the line's fields sit in rows of the record's shape; worked out once
// for a statement, then handed to `read` for each of its rows.
QList<int> columns(const QSqlRecord &record);
// Fills `item` from the row the statement stands on.
void read(ReceiptItem &item, const SqliteStatement &row, const QList<int> &columns);

} // namespace ReceiptItemRows
