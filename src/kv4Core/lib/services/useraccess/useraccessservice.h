#pragma once

#include "appcore/iservice.h"

// The access rights of the signed-in user. The rights themselves are not
// built yet; the service exists so that the core can hand it out.
class UserAccessService : public IService
{
    Q_OBJECT
public:
    explicit UserAccessService(QObject *parent = nullptr) : IService(parent) {}

public Q_SLOTS:
    void run() override {}
    void stop() override {}
};
