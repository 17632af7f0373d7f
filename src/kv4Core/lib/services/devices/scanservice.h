#pragma once

#include "shared/contracts/iservice.h"

// Scanners are not served in this edition.
class ScanService : public IService
{
    Q_OBJECT
public:
    explicit ScanService(QObject *parent = nullptr) : IService(parent) {}

public Q_SLOTS:
    void run() override {}
    void stop() override {}
};
