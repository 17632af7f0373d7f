#pragma once

#include "appcore/iflow.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

// A registered flow: the keys its request may hold and how it is made from
// a request whose every key has been checked.
struct FlowEntry
{
    FlowKeys keys;
    std::function<IFlow *(AppEnv *, const AppServices &, FlowRequest)> make;
};

// The process-wide registry of flows by name. Every flow class registers its
// creator and its declared keys at static initialisation with
// KV_REGISTER_FLOW; registering a name again replaces it.
class FlowFactory
{
public:
    FlowFactory() = delete;

    // Built on first use, whichever comes first: a registrar or a lookup.
    static QHash<QString, FlowEntry> &registry();

    // The flow registered under `name` (exact match); for an unknown name an
    // UnknownFlow, after a warning; for arguments holding a key longer than
    // MaxKeyLength, or a value of a declared key that its kind does not
    // admit, a RefusedFlow ("Неверные данные" and the key), after one warning
    // line. Never null; the caller owns the flow.
    static IFlow *create(const QString &name, AppEnv *env, const AppServices &services, QJsonObject params);
};

// Registers `Class` under `key` with the keys of `Class::requestKeys()`: one
// static registrar object `_Reg_<Class>`. A flow class is made only from a
// checked FlowRequest: it never sees the request's raw values.
#define KV_REGISTER_FLOW(key, Class)                                                                   \
    namespace {                                                                                        \
    struct _Reg_##Class                                                                                \
    {                                                                                                  \
        _Reg_##Class()                                                                                 \
        {                                                                                              \
            FlowFactory::registry().insert(                                                            \
                QStringLiteral(key),                                                                   \
                FlowEntry{Class::requestKeys(),                                                        \
                          [](AppEnv *env, const AppServices &services, FlowRequest request) -> IFlow * { \
                              return new Class(env, services, std::move(request));                     \
                          }});                                                                         \
        }                                                                                              \
    } const _reg_##Class##_instance;                                                                   \
    }
