#pragma once

#include "icashdrawservice.h"

// The cash drawer is not part of this edition.
class CashdrawService : public ICashdrawService
{
    Q_OBJECT
public:
    explicit CashdrawService(QObject *parent = nullptr) : ICashdrawService(parent) {}

public Q_SLOTS:
    void run() override {}
    void stop() override {}
};
