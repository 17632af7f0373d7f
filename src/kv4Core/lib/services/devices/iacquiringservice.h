#pragma once

#include "shared/contracts/iservice.h"

// The card-acquiring service of the device family.
class IAcquiringService : public IService
{
    Q_OBJECT
public:
    explicit IAcquiringService(QObject *parent = nullptr) : IService(parent) {}
};
