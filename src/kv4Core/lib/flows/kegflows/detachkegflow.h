#pragma once

#include "flows/kegflows/ieditkegflow.h"

// "detach_keg_flow": takes a keg off its tap, keeping its dates.
class DetachKegFlow : public IEditKegFlow
{
public:
    DetachKegFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void steps();

    QString kegUuid;
};
