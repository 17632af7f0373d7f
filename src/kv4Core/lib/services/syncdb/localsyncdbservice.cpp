#include "localsyncdbservice.h"

LocalSyncDBService::LocalSyncDBService(AppEnv *env, QObject *parent) : ILocalSyncDbService(parent), m_env(env) {}
