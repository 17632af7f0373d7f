#pragma once

#include "shared/contracts/iservice.h"

// The scale service of the device family.
class IScaleService : public IService
{
    Q_OBJECT
public:
    explicit IScaleService(QObject *parent = nullptr) : IService(parent) {}
};
