#include "removedbflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowfailure.h"
#include "services/db/dbservice.h"
#include "services/env/envservice.h"
#include "services/kvapi/ipointservice.h"
#include "services/logs/ilogservice.h"
#include "services/useraccess/businessaccessservice.h"
#include "services/useraccess/useraccessservice.h"
#include "shared/logmessage.h"

#include <QCoreApplication>

KV_REGISTER_FLOW("remove_db", RemoveDbFlow)

RemoveDbFlow::RemoveDbFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("remove_db_flow")), services(services)
{
}

FlowKeys RemoveDbFlow::requestKeys()
{
    return {};
}

QFuture<QList<QJSValue>> RemoveDbFlow::run()
{
    if (!allowed()) {
        return QtFuture::makeReadyFuture(
            QList<QJSValue>{QJSValue(QCoreApplication::translate("RemoveDbFlow", "Нет доступа")),
                            QJSValue(QCoreApplication::translate("RemoveDbFlow", "Недостаточно прав для сброса базы данных"))});
    }
    try {
        reset();
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "RemoveDbFlow::run",
               "[FLOW][REMOVEDB] status=error msg=" << e.text() << " desc=" << e.description());
        return QtFuture::makeReadyFuture(failureResult(e));
    } catch (const std::exception &e) {
        KV_LOG(LogCritical, "RemoveDbFlow::run", "[FLOW][REMOVEDB] status=error msg=" << e.what());
        return QtFuture::makeReadyFuture(unexpectedFailure(e));
    }
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(false)});
}

bool RemoveDbFlow::allowed() const
{
    if (!env->user.get().isValid())
        return true;
    // Wiping cannot be undone: only a rights string that names the right grants it.
    return services.userAccessService && services.userAccessService->accessExplicitlyTo(QStringLiteral("remove_db"));
}

void RemoveDbFlow::reset()
{
    for (IService *service : services.all())
        service->stop();
    // A fresh installation has no domain: the one signed in to is forgotten.
    env->domain.unlock();
    env->reset();
    // Nobody is signed in to a fresh installation.
    env->user.set(User());
    // The tables are made again at once: the records written from now on need them.
    services.logService->clearLogs();
    services.dbService->dropSchema();
    // The answer changes nothing here; the terminal is fresh either way.
    services.pointService->syncOff();
    services.logService->run();
    services.dbService->run();
    services.envService->run();
    services.userAccessService->run();
    services.businessAccessService->run();
    env->userModel.update();
}
