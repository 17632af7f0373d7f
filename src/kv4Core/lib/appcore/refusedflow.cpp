#include "refusedflow.h"

#include <QCoreApplication>

RefusedFlow::RefusedFlow(AppEnv *env, const AppServices &services, QString reason)
    : IFlow(env, services, FlowRequest(), QStringLiteral("refused_flow")), m_reason(std::move(reason))
{
}

QFuture<QList<QJSValue>> RefusedFlow::run()
{
    return QtFuture::makeReadyFuture<QList<QJSValue>>(
        QList<QJSValue>{QJSValue(QCoreApplication::translate("RefusedFlow", "Неверные данные")), QJSValue(m_reason)});
}
