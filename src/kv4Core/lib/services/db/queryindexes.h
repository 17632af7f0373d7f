#pragma once

class QSqlDatabase;

// The indexes the order board's statements (and the order look-ups behind the
// packing flow) need on the point database. They are not migrations: they are
// created, when missing, every time the schema has been brought up to date, so
// the recorded migrations stay as released and an older file gains them at its
// next start. A table the database does not have is passed over; an index that
// cannot be created is logged and the start goes on (it only makes reads faster).
namespace QueryIndexes {

// Creates every missing index of the fixed list on `db`; returns how many of
// the listed indexes stand afterwards.
int ensure(const QSqlDatabase &db);

} // namespace QueryIndexes
