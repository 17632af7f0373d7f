#pragma once

#include "shared/contracts/iservice.h"

// The fiscal-register service of the device family.
class IFiscalKktService : public IService
{
    Q_OBJECT
public:
    explicit IFiscalKktService(QObject *parent = nullptr) : IService(parent) {}
};
