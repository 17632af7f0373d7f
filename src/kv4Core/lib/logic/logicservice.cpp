#include "logicservice.h"

#include "appcore/appenv.h"

LogicService::LogicService(AppEnv *env, QObject *parent) : IService(parent), m_env(env) {}

LogicService::~LogicService() = default;

ShiftLogic LogicService::shiftLogicOrCurrent(const QString &uuid) const
{
    if (!uuid.isEmpty() || !m_env)
        return ShiftLogic(uuid);
    return ShiftLogic(m_env->generalShift.get().uuidValue());
}
