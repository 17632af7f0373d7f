#pragma once

#include "shared/contracts/iservice.h"

class AppEnv;

// The marking-code check service of the device family.
class ICodeCheckService : public IService
{
    Q_OBJECT
public:
    ICodeCheckService(AppEnv *env, QObject *parent = nullptr) : IService(parent), env(env) {}

protected:
    AppEnv *env = nullptr;
};
