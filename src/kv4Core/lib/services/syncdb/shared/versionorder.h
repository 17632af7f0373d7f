#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The one order of versions of a replicated record, the same on every terminal
// and at the back office, whatever order the versions arrive in and however
// often: every path that writes a row from elsewhere (a peer's change set, the
// initial load, the back office's reply) keeps the later of the stored and the
// incoming version by this order.
//
// A version is later when its "updated_at" is later. In the same second, an
// order whose status is further along is later (a merge never moves an order's
// status back; only the flows made for it do). Otherwise the record's content
// decides, compared column by column in a fixed order with each value in one
// canonical text: both sides read it from the rows themselves, so two
// terminals holding the same two versions pick the same one. Two versions
// equal by this order are the same record: the stored one stays.
//
// Rows are JSON objects keyed by column name, as an entity's JSON form, a row
// read with "SELECT *" or a back-office row gives them; a number, its text, 0
// and null, true and 1 compare alike, so every form of one version is the same
// version.
namespace VersionOrder {

// Whether `table` is an order table whose changes are whole versions (the
// versioned tables of the catalogue). Every table a peer's change set merges
// row by row is ordered so; these are journalled whole as well.
bool applies(const QString &table);
// Negative when `a` is the earlier version of a record of `table`, positive
// when it is the later one, 0 when they are the same version.
int compare(const QString &table, const QJsonObject &a, const QJsonObject &b);
// Whether `incoming` is a later version than `stored`: only then it replaces it.
inline bool isLater(const QString &table, const QJsonObject &incoming, const QJsonObject &stored)
{
    return compare(table, incoming, stored) > 0;
}
// How far along an order's status is: "given" and "closed" end an order, the
// packing and delivery steps come before, any other status (a new order's
// first status, a booking's) is 0.
int orderStatusRank(const QString &status);
// The columns whose values decide between two versions of the same second, in
// the order compared: every column of the table's record but its update time.
const QStringList &contentColumns(const QString &table);
// A value as the order compares it.
QString canonical(const QJsonValue &value);
// The journal body of a change of a record of a versioned table: the changed
// fields with every stored field of the record and its update time taken
// from `whole` (the record's JSON form), so that the change is a whole
// version. Any other table's body is `changed`.
QJsonObject journalBody(const QString &table, const QJsonObject &whole, const QJsonObject &changed);

} // namespace VersionOrder
