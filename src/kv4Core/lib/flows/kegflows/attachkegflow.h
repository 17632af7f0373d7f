#pragma once

#include "flows/kegflows/ieditkegflow.h"

// "attach_keg_flow": hangs a keg on a free tap; the first time it opens the keg
// and fixes its expiry dates.
class AttachKegFlow : public IEditKegFlow
{
public:
    AttachKegFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void steps();

    QString kegUuid;
    QString tapId;
    int rottedDays = 0;
};
