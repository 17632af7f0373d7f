#pragma once

#include "appcore/iservice.h"

class AppEnv;

// The user access rights of the terminal. No rights are enforced yet: the
// order flows ask only the business rules.
class UserAccessService : public IService
{
    Q_OBJECT
public:
    explicit UserAccessService(AppEnv *env = nullptr, QObject *parent = nullptr) : IService(parent), m_env(env) {}

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    AppEnv *m_env = nullptr;
};
