#pragma once

#include "appcore/iservice.h"

// The business rules that decide whether an action may run now. The rules
// themselves are not built yet; the service exists so that the core can hand
// it out.
class BusinessAccessService : public IService
{
    Q_OBJECT
public:
    explicit BusinessAccessService(QObject *parent = nullptr) : IService(parent) {}

public Q_SLOTS:
    void run() override {}
    void stop() override {}
};
