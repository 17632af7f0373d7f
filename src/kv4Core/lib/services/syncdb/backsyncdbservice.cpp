#include "backsyncdbservice.h"

BackSyncDBService::BackSyncDBService(AppEnv *env, KVAPI *api, QObject *parent)
    : ISyncDBService(parent), m_env(env), m_api(api)
{
}
