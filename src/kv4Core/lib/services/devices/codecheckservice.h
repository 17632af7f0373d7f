#pragma once

#include "icodecheckservice.h"

// Marking-code checks with devices are not part of this edition.
class CodeCheckService : public ICodeCheckService
{
    Q_OBJECT
public:
    explicit CodeCheckService(AppEnv *env, QObject *parent = nullptr) : ICodeCheckService(env, parent) {}

public Q_SLOTS:
    void run() override {}
    void stop() override {}
};
