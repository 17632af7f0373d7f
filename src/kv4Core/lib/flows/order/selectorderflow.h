#pragma once

#include "appcore/iflow.h"

// "select_order": makes a stored order the order selected at this terminal.
// Changes the environment only: nothing is written, journalled or announced.
class SelectOrderFlow : public IFlow
{
public:
    SelectOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty when selected; ["Заказ не найден"] when there is no such order;
    // [message, description] when the query failed.
    QFuture<QList<QJSValue>> run() override;

private:
    QString uuid;
};
