#include "iflow.h"

#include "appcore/appenv.h"

IFlow::IFlow(AppEnv *env, const AppServices &services, FlowRequest request, QString logName)
    : env(env), request(std::move(request)), userAccessService(services.userAccessService),
      businessAccessService(services.businessAccessService), kktService(services.kktService),
      printService(services.printService), acquiringService(services.acquiringService),
      scanService(services.scanService), mathCoreService(services.mathCoreService),
      logicService(services.logicService), docsInBoxEgaisService(services.docsInBoxEgaisService),
      docsInBoxMarkingService(services.docsInBoxMarkingService), m_logName(std::move(logName))
{
}

IFlow::~IFlow() = default;

void postTablesChanged(AppEnv *env, const QSet<QString> &tables)
{
    QMetaObject::invokeMethod(
        env, [env, tables] { Q_EMIT env->tablesChanged(tables); }, Qt::QueuedConnection);
}

void postRowsChanged(AppEnv *env, const QString &table, const QStringList &uuids)
{
    QMetaObject::invokeMethod(
        env,
        [env, table, uuids] {
            Q_EMIT env->rowsChanged(table, uuids);
            Q_EMIT env->tablesChanged({table});
        },
        Qt::QueuedConnection);
}
