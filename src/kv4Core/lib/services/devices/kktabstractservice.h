#pragma once

#include "shared/contracts/iservice.h"

namespace Kkt {

// The fiscal-register task service of the device family.
class AbstractService : public IService
{
    Q_OBJECT
public:
    explicit AbstractService(QObject *parent = nullptr) : IService(parent) {}
};

} // namespace Kkt
