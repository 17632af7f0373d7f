/*
 * Signs a waiter terminal in from a scanned payload, either against a serving terminal or with
 * demo data. run() moves body() to the pool, and body() picks demoPath() or serverPath() by the
 * "host_ip" text and turns an AppException from either into a failure answer. Both paths finish
 * their database writes first and end in signIn(), which passes the configuration to the
 * environment's thread and announces the login there.
 */
#include "authqrflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowtransaction.h"
#include "flows/shift/demorestaurant.h"
#include "services/env/envrepo.h"
#include "services/kvapi/ipointservice.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>
#include <QJsonDocument>

KV_REGISTER_FLOW("auth_qr", AuthQRFlow)

namespace {

using Result = QList<QJSValue>;

QString authQrTr(const char *text)
{
    return QCoreApplication::translate("AuthQRFlow", text);
}

Result unreachable(const QString &why)
{
    return {QJSValue(authQrTr("Не удалось подключиться к серверу.")), QJSValue(why)};
}

} // namespace

AuthQRFlow::AuthQRFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("auth_qr_flow")), pointService(services.pointService)
{
}

FlowKeys AuthQRFlow::requestKeys()
{
    return {FlowKey::text("host_ip"), FlowKey::count("port"), FlowKey::id("user_id"),
            FlowKey::nested("ip_hosts", [](const QJsonValue &value, const char *key) {
                // The addresses to choose from: texts.
                const QJsonArray hosts = value.toArray();
                // toArray() gives an empty array for a value of another kind, and all_of is true
                // for an empty array, so isArray() has to be asked as well. An empty list of
                // addresses passes, [1] is refused.
                const bool texts = value.isArray() && std::all_of(hosts.begin(), hosts.end(), [](const QJsonValue &host) {
                    return host.isString();
                });
                if (!texts)
                    throw TextException(QCoreApplication::translate("FlowParams", "Неверные данные"),
                                        QString::fromLatin1(key));
            })};
}

QFuture<Result> AuthQRFlow::run()
{
    return AsyncSQLQuery::run([this] { return body(); });
}

Result AuthQRFlow::body()
{
    try {
        if (request.text("host_ip").trimmed() == QLatin1String("demodata"))
            return demoPath();
        return serverPath();
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "AuthQRFlow::run::<lambda_1>::operator ()",
               "[FLOW][AUTHQR] status=error msg=" << e.text() << " desc=" << e.description());
        return unreachable(e.text());
    }
}

Result AuthQRFlow::demoPath()
{
    {
        // One transaction: the check for real data and the demo rows go
        // together, and a failure leaves no half of a restaurant behind.
        FlowTransaction transaction(env->syncModel);
        // Returning from here leaves the block without a commit, so no demo row is written.
        if (DemoRestaurant::databaseInUse()) {
            KV_LOG(LogCritical, "AuthQRFlow::run::<lambda_1>::operator ()",
                   "[FLOW][AUTHQR] status=error reason=database-in-use");
            return {QJSValue(authQrTr("Демонстрационные данные не загружены")),
                    QJSValue(authQrTr("В базе данных уже есть сотрудники или смены"))};
        }
        DemoRestaurant::write(DemoRestaurant::pin());
        transaction.commit();
    }
    // Posted after the transaction's block has closed, so that whoever reloads these tables finds
    // the demo rows committed.
    postTablesChanged(env, {QStringLiteral("shift"), QStringLiteral("order"), QStringLiteral("hall"),
                            QStringLiteral("table")});
    // This configuration goes to the environment only; unlike serverPath(), nothing is stored
    // through ENVRepo.
    WaiterConfig config;
    config.host_ip = QStringLiteral("demodata");
    config.user_id = 1;
    signIn(config);
    return {QJSValue(false)};
}

Result AuthQRFlow::serverPath()
{
    QJsonObject sent{{QStringLiteral("host_ip"), request.text("host_ip")},
                     {QStringLiteral("ip_hosts"), request.nested("ip_hosts")}};
    // An absent port or user id is left out of the object rather than sent as 0, so WaiterConfig
    // can tell a missing key from a given one.
    if (request.has("port"))
        sent.insert(QStringLiteral("port"), request.count("port"));
    if (request.has("user_id"))
        sent.insert(QStringLiteral("user_id"), request.id("user_id"));
    const WaiterConfig config(sent);
    // The host is read from the built configuration, not from the request: an empty one means no
    // address was left to connect to, and nothing has been stored yet.
    if (config.host_ip.isEmpty()) {
        KV_LOG(LogCritical, "AuthQRFlow::run::<lambda_1>::operator ()",
               "[FLOW][AUTHQR] status=error reason=no-available-servers");
        return unreachable(authQrTr("Проверте настройки сети!"));
    }
    // A terminal already bound to a user keeps its stored configuration.
    if (env->waiterConfig.get().user_id < 1) {
        QJsonObject stored{{QStringLiteral("host_ip"), config.host_ip}, {QStringLiteral("port"), config.port}};
        // Only a positive id is stored. With user_id 0 the row holds just host_ip and port, and
        // the terminal still counts as unbound at the next scan.
        if (config.user_id > 0)
            stored.insert(QStringLiteral("user_id"), config.user_id);
        ENVRepo::insertENV(WaiterConfig::configKey(),
                           QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    }
    // The environment takes the scanned configuration in either case, also when the stored row was
    // left as it was.
    signIn(config);
    return {QJSValue(false)};
}

void AuthQRFlow::signIn(const WaiterConfig &config)
{
    // Called from a pool thread, this is queued to the thread of env and not waited for, so the
    // answer may be ready before the login is announced. The lambda copies the pointers and the
    // configuration instead of capturing this, and so does not depend on the flow still existing.
    QMetaObject::invokeMethod(env, [env = env, pointService = pointService, config] {
        env->uuid.lock();
        env->waiterConfig.set(config);
        Q_EMIT pointService->logged();
    });
}
