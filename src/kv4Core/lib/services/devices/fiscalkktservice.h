#pragma once

#include "ifiscalkktservice.h"

// The fiscal register is not part of this edition.
class FiscalKktService : public IFiscalKktService
{
    Q_OBJECT
public:
    explicit FiscalKktService(QObject *parent = nullptr) : IFiscalKktService(parent) {}

public Q_SLOTS:
    void run() override {}
    void stop() override {}
};
