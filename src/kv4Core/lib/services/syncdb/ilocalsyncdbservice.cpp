/*
 * Registers two argument types of the signals once per process, for queued delivery, and supplies
 * a default sendRunFlow that asks nobody.
 */
#include "ilocalsyncdbservice.h"

#include <QMetaType>

ILocalSyncDbService::ILocalSyncDbService(AppEnv *env, QObject *parent) : ISyncDBService(env, parent)
{
    static const bool registered = [] {
        qRegisterMetaType<LocalDevice>();
        qRegisterMetaType<QSharedPointer<QPromise<FlowResult>>>();
        return true;
    }();
    Q_UNUSED(registered);
}

QString ILocalSyncDbService::sendRunFlow(const QString &, const QJsonObject &)
{
    return {};
}
