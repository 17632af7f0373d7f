#include "unknownflow.h"

#include <QCoreApplication>

UnknownFlow::UnknownFlow(AppEnv *env, const AppServices &services)
    : IFlow(env, services, FlowRequest(), QStringLiteral("unknown_flow"))
{
}

QFuture<QList<QJSValue>> UnknownFlow::run()
{
    return QtFuture::makeReadyFuture<QList<QJSValue>>(
        QList<QJSValue>{QJSValue(QCoreApplication::translate("UnknownFlow", "Неизвестное действие"))});
}
