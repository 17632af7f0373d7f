#pragma once

#include <QString>

// The small demo restaurant that "auth_qr" loads for a terminal shown without
// any server: one waiter, one hall with two tables, one menu category with
// three items, cash and card payment types and an open general shift.
namespace DemoRestaurant {

// The demo waiter's PIN: the `config` row "demo-pin" when it holds one, else "3719".
QString pin();

// True when the database already holds staff or shifts: demo rows would
// replace or mix with real ones there.
bool databaseInUse();

// Writes the rows on the calling thread's connection; throws DBException.
// The caller holds the transaction.
void write(const QString &pin);

} // namespace DemoRestaurant
