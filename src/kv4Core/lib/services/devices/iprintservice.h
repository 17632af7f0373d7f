#pragma once

#include "shared/contracts/iservice.h"

namespace Printing {

// The printing service of the device family.
class IPrintService : public IService
{
    Q_OBJECT
public:
    explicit IPrintService(QObject *parent = nullptr) : IService(parent) {}
};

} // namespace Printing
