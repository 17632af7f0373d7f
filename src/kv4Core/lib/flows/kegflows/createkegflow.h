#pragma once

#include "flows/kegflows/ieditkegflow.h"

// "create_keg_flow": registers a new keg of a keg-kind menu position, and, when
// a tap is given, hangs it on that free tap at once (opening it) with an
// "attach" action.
class CreateKegFlow : public IEditKegFlow
{
public:
    CreateKegFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void steps();

    KegInput input;
    qint64 openedAt = 0;
};
