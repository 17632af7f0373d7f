#pragma once

#include "appcore/iflow.h"

// What a name without a registered flow runs: it fails with "Неизвестное действие".
class UnknownFlow : public IFlow
{
public:
    UnknownFlow(AppEnv *env, const AppServices &services);

    QFuture<QList<QJSValue>> run() override;
};
