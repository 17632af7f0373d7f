#include "warehousequeue.h"

#include "appcore/appenv.h"
#include "repos/versionclock.h"

#include <QDateTime>
#include <QUuid>

namespace WarehouseQueue {

Sync row(const AppEnv *env, const QString &entityUuid, const QString &name, const QJsonObject &body)
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A missing uuid or name is queued as the empty text, never as NULL.
    row.entity_uuid = entityUuid.isNull() ? QStringLiteral("") : entityUuid;
    row.name = name.isNull() ? QStringLiteral("") : name;
    row.body = body;
    row.is_sync = false;
    row.updated_by = env->user.get().id;
    row.updated_at = VersionClock::now();
    return row;
}

void queue(AppEnv *env, const Sync &row)
{
    env->syncModel.insertHttpSyncs({row}).waitForFinished();
}

} // namespace WarehouseQueue
