#include "localsyncdbservice.h"

LocalSyncDBService::LocalSyncDBService(AppEnv *env, QObject *parent) : ILocalSyncDbService(env, parent) {}
