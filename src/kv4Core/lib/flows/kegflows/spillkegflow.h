#pragma once

#include "flows/kegflows/ieditkegflow.h"

// "spill_keg_flow": writes a positive quantity of a keg off as spilled, never
// more than remains.
class SpillKegFlow : public IEditKegFlow
{
public:
    SpillKegFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void steps();

    QString kegUuid;
    double quantity = 0;
};
