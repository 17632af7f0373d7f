#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

class AppEnv;
class IFlowCommand;
struct AppServices;

using FlowCommandCreator = std::function<IFlowCommand *(AppEnv *env, const AppServices &services,
                                                        const QJsonObject &args, const QString &flowName,
                                                        const QString &entityUuid)>;

// Creates flow commands by name. Command classes register a creator under
// their name at static initialisation (KV_REGISTER_FLOW_COMMAND).
class FlowCommandsFactory
{
public:
    FlowCommandsFactory() = delete;

    // Built on first use, whichever comes first: a registrar or a lookup.
    static QHash<QString, FlowCommandCreator> &registry();

    // The command registered under `type` (exact match); for an unknown name,
    // after a warning, an UnknownFlowCommand whose run and undo fail. Never
    // null; the caller owns the command.
    static IFlowCommand *create(const QString &type, AppEnv *env, const AppServices &services,
                                const QJsonObject &args, const QString &flowName, const QString &entityUuid);
};

// Registers `Class` under its own name: one static registrar object `_Reg_<Class>`.
#define KV_REGISTER_FLOW_COMMAND(Class)                                                                 \
    namespace {                                                                                         \
    struct _Reg_##Class                                                                                 \
    {                                                                                                   \
        _Reg_##Class()                                                                                  \
        {                                                                                               \
            FlowCommandsFactory::registry().insert(                                                     \
                QStringLiteral(#Class),                                                                 \
                [](AppEnv *env, const AppServices &services, const QJsonObject &args,                   \
                   const QString &flowName, const QString &entityUuid) -> IFlowCommand * {              \
                    return new Class(env, services, args, flowName, entityUuid);                        \
                });                                                                                     \
        }                                                                                               \
    } const _reg_##Class##_instance;                                                                    \
    }
