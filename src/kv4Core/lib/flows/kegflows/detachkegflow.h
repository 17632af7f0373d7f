#pragma once

#include "flows/kegflows/ieditkegflow.h"

// "detach_keg_flow": takes a keg off its tap, keeping its dates.
class DetachKegFlow : public IEditKegFlow
{
public:
    DetachKegFlow(AppEnv *env, const AppServices &services, QJsonObject params);

    QFuture<QList<QJSValue>> run() override;

private:
    void steps();

    QString kegUuid;
};
