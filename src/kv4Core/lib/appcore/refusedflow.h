#pragma once

#include "appcore/iflow.h"

// What a call runs whose arguments are refused before any flow sees them (a
// key too long to be one, a value its flow's key does not admit): it fails with "Неверные данные" and the reason.
class RefusedFlow : public IFlow
{
public:
    RefusedFlow(AppEnv *env, const AppServices &services, QString reason);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_reason;
};
