#pragma once

#include "shared/contracts/iservice.h"

// The EGAIS document exchange of the device family.
class IDocsInBoxEgaisService : public IService
{
    Q_OBJECT
public:
    explicit IDocsInBoxEgaisService(QObject *parent = nullptr) : IService(parent) {}
};
