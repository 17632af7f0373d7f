#pragma once

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>

class EmulatorTenant;

// The staff of the emulator's tenant written into a point database as the
// first synchronisation leaves them in `user_general`.
namespace TenantStaff {

// Writes the rows (every known column the row carries; values bound).
void store(QSqlDatabase db, const QList<QJsonObject> &users);
// The tenant's `user_general` rows.
void store(QSqlDatabase db, const EmulatorTenant &tenant);

} // namespace TenantStaff
