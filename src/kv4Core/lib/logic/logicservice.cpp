#include "logicservice.h"

LogicService::LogicService(AppEnv *env, QObject *parent) : IService(parent), m_env(env) {}
