#pragma once

#include "actions/iaction.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

using ActionCreator =
    std::function<IAction *(const QJsonObject &args, IAppCore *core, const AppEnv *env, const PageServices &services,
                            QObject *root)>;

// The application actions by name (exact, case-sensitive). Built on first use,
// so registrars of any translation unit can fill it at static initialisation.
QHash<QString, ActionCreator> &actionRegistry();

// Adds (or replaces) the creator of `name`; a failure here ends the process.
void registerAction(const char *name, ActionCreator creator);

// A new action of that name, owned by the caller; an UnknownAction when no
// creator is registered or the creator gives none.
IAction *createActionByName(const QString &name, IAppCore *core, const AppEnv *env, const PageServices &services,
                            QObject *root, const QJsonObject &args);

// Registers `Class` under `key`: one static registrar object `_Reg_<Class>`.
#define KV_REGISTER_ACTION(key, Class)                                                                 \
    namespace {                                                                                        \
    struct _Reg_##Class                                                                                \
    {                                                                                                  \
        _Reg_##Class()                                                                                 \
        {                                                                                              \
            registerAction(key, [](const QJsonObject &args, IAppCore *core, const AppEnv *env,         \
                                   const PageServices &services, QObject *root) -> IAction * {         \
                return new Class(args, core, env, services, root);                                     \
            });                                                                                        \
        }                                                                                              \
    } const _reg_##Class##_instance;                                                                   \
    }
