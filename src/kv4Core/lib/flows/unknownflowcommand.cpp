#include "unknownflowcommand.h"

#include <QCoreApplication>
#include <QFuture>

UnknownFlowCommand::UnknownFlowCommand(AppEnv *env, const AppServices &services, const QJsonObject &args,
                                       const QString &flowName, const QString &entityUuid, const QString &type)
    : IFlowCommand(env, services, args, flowName, entityUuid), m_type(type)
{
}

QList<QJSValue> UnknownFlowCommand::refusal() const
{
    return {QJSValue(QCoreApplication::translate("UnknownFlowCommand", "Неизвестная команда")), QJSValue(m_type)};
}

QFuture<QList<QJSValue>> UnknownFlowCommand::templateRun()
{
    return QtFuture::makeReadyFuture(refusal());
}

QFuture<QList<QJSValue>> UnknownFlowCommand::templateDown()
{
    return QtFuture::makeReadyFuture(refusal());
}
