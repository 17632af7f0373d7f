#pragma once

#include "shared/contracts/iservice.h"

// The cash-drawer service of the device family.
class ICashdrawService : public IService
{
    Q_OBJECT
public:
    explicit ICashdrawService(QObject *parent = nullptr) : IService(parent) {}
};
