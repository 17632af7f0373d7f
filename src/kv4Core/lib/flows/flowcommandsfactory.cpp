#include "flowcommandsfactory.h"

#include "flows/unknownflowcommand.h"
#include "shared/logmessage.h"

QHash<QString, FlowCommandCreator> &FlowCommandsFactory::registry()
{
    static QHash<QString, FlowCommandCreator> creators;
    return creators;
}

IFlowCommand *FlowCommandsFactory::create(const QString &type, AppEnv *env, const AppServices &services,
                                          const QJsonObject &args, const QString &flowName,
                                          const QString &entityUuid)
{
    const auto found = registry().constFind(type);
    if (found != registry().constEnd())
        return (*found)(env, services, args, flowName, entityUuid);
    QString text;
    QDebug(&text) << "unknown command type" << type << args << flowName << entityUuid;
    logMessage(text, "flowcommandsfactory", "FlowCommandsFactory::create", __LINE__, LogWarning);
    return new UnknownFlowCommand(env, services, args, flowName, entityUuid, type);
}
