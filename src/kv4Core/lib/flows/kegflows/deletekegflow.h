#pragma once

#include "flows/kegflows/ieditkegflow.h"

// "delete_keg_flow": takes a keg off its tap (a "detach" action) and marks it deleted.
class DeleteKegFlow : public IEditKegFlow
{
public:
    DeleteKegFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void steps();

    QString kegUuid;
};
