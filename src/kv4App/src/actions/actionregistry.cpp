/*
 * Keeps one process-wide table from action names to creator functions and builds actions from it.
 * An unregistered name, an empty creator and a creator that returns null all lead to an
 * UnknownAction.
 */
#include "actionregistry.h"

#include "actions/unknownaction.h"

#include <exception>

QHash<QString, ActionCreator> &actionRegistry()
{
    // Built on the first call, so registrations made during static initialisation work in whatever
    // order they run.
    static QHash<QString, ActionCreator> registry;
    return registry;
}

void registerAction(const char *name, ActionCreator creator)
{
    try {
        // A name registered twice keeps the later creator.
        actionRegistry().insert(QString::fromUtf8(name), std::move(creator));
    } catch (const std::exception &e) {
        qFatal("Failed to register action '%s': %s", name, e.what());
    } catch (...) {
        qFatal("Failed to register action '%s': unknown exception", name);
    }
}

IAction *createActionByName(const QString &name, IAppCore *core, const AppEnv *env, const PageServices &services,
                            QObject *root, const QJsonObject &args)
{
    const auto found = actionRegistry().constFind(name);
    if (found != actionRegistry().constEnd() && found.value()) {
        if (IAction *action = found.value()(args, core, env, services, root))
            return action;
    }
    return new UnknownAction(args, core, env, services, root);
}
