#pragma once

#include "appcore/iflow.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

using FlowCreator = std::function<IFlow *(AppEnv *, const AppServices &, QJsonObject)>;

// The process-wide registry of flows by name. Every flow class registers its
// creator at static initialisation with KV_REGISTER_FLOW; registering a name
// again replaces its creator.
class FlowFactory
{
public:
    FlowFactory() = delete;

    // Built on first use, whichever comes first: a registrar or a lookup.
    static QHash<QString, FlowCreator> &registry();

    // The flow registered under `name` (exact match); for an unknown name an
    // UnknownFlow, after a warning; for arguments holding a key longer than
    // MaxKeyLength a RefusedFlow, after one warning line. Never null; the
    // caller owns the flow.
    static IFlow *create(const QString &name, AppEnv *env, const AppServices &services, QJsonObject params);
};

// Registers `Class` under `key`: one static registrar object `_Reg_<Class>`.
#define KV_REGISTER_FLOW(key, Class)                                                                   \
    namespace {                                                                                        \
    struct _Reg_##Class                                                                                \
    {                                                                                                  \
        _Reg_##Class()                                                                                 \
        {                                                                                              \
            FlowFactory::registry().insert(QStringLiteral(key),                                        \
                                           [](AppEnv *env, const AppServices &services,                \
                                              QJsonObject params) -> IFlow * {                         \
                                               return new Class(env, services, std::move(params));     \
                                           });                                                         \
        }                                                                                              \
    } const _reg_##Class##_instance;                                                                   \
    }
