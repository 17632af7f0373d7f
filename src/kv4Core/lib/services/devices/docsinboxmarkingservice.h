#pragma once

#include "shared/contracts/iservice.h"

// The marking document exchange is not part of this edition.
class DocsInBoxMarkingService : public IService
{
public:
    explicit DocsInBoxMarkingService(QObject *parent = nullptr) : IService(parent) {}

    void run() override {}
    void stop() override {}
};
