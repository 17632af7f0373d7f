/*
 * Fails each run with an already finished future carrying a TextException, so a wrong name
 * surfaces like another action's failure.
 */
#include "unknownaction.h"

#include "shared/textexception.h"

UnknownAction::UnknownAction(const QJsonObject &, IAppCore *core, const AppEnv *env, const PageServices &services,
                             QObject *root)
    : IAction(core, env, services, root)
{
}

QFuture<void> UnknownAction::run()
{
    return QtFuture::makeExceptionalFuture(TextException(tr("Неизвестное действие"), tr("Внутренняя ошибка приложения")));
}
