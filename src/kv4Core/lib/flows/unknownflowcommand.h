#pragma once

#include "flows/iflowcommand.h"

// What the factory gives for a name no command is registered under: its run
// and its undo fail with "Неизвестная команда" and the name asked for, so a
// misspelt command is never journalled as finished.
class UnknownFlowCommand : public IFlowCommand
{
public:
    UnknownFlowCommand(AppEnv *env, const AppServices &services, const QJsonObject &args, const QString &flowName,
                       const QString &entityUuid, const QString &type = QString());

    QString name() const override { return QStringLiteral("UnknowFlowCommand"); }

private:
    QFuture<QList<QJSValue>> templateRun() override;
    QFuture<QList<QJSValue>> templateDown() override;

    QList<QJSValue> refusal() const;

    QString m_type;
};
