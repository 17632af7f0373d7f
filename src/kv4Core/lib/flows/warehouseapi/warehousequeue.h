#pragma once

#include "entities/sync.h"

class AppEnv;

// The rows by which the warehouse document flows queue REST calls in
// `http_sync`, for the back-office synchronisation to send.
namespace WarehouseQueue {

// A new unsent row about the document `entityUuid` of the resource `name`,
// with its own new uuid, stamped with the current time and signed-in user.
Sync row(const AppEnv *env, const QString &entityUuid, const QString &name, const QJsonObject &body);

// Appends the row to `http_sync`, waited for on the calling thread; a failed
// write leaves as its exception.
void queue(AppEnv *env, const Sync &row);

} // namespace WarehouseQueue
