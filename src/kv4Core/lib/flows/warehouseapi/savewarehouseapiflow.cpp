#include "savewarehouseapiflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/caughtrun.h"
#include "flows/warehouseapi/warehousequeue.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

KV_REGISTER_FLOW("save_warehouse_api_flow", SaveWarehouseApiFlow)

SaveWarehouseApiFlow::SaveWarehouseApiFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("save_warehouse_api_flow"))
{
    document = this->request.nested("args").toObject();
    tableName = this->request.text("tableName");
}

FlowKeys SaveWarehouseApiFlow::requestKeys()
{
    // The document goes to the back office as it is: it is an object.
    return {FlowKey::nested("args",
                            [](const QJsonValue &value, const char *key) {
                                if (!value.isObject())
                                    throw TextException(QCoreApplication::translate("FlowParams", "Неверные данные"),
                                                        QString::fromLatin1(key));
                            }),
            FlowKey::text("tableName", FlowKey::Need::Required)};
}

QFuture<QList<QJSValue>> SaveWarehouseApiFlow::run()
{
    return runCaught(
        [this] {
            checkDate("processed_at", QStringLiteral("yyyy-MM-dd hh:mm:ss"),
                      QCoreApplication::translate("SaveWarehouseApiFlow",
                                                  "Дата проведения не может быть раньше разрешенной"));
            if (tableName == QLatin1String("warehouse_invoice"))
                checkDate("doc_date", QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                          QCoreApplication::translate("SaveWarehouseApiFlow",
                                                      "Входящая дата не может быть раньше разрешенной"));
            QString entityUuid = document.value(QLatin1String("uuid")).toString();
            if (entityUuid.isEmpty())
                entityUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            WarehouseQueue::queue(env, WarehouseQueue::row(env, entityUuid, tableName, queuedBody()));
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "SaveWarehouseApiFlow::run::<lambda_1>::operator ()",
                   "[FLOW][SAVEWAREHOUSEAPI] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

void SaveWarehouseApiFlow::checkDate(const char *key, const QString &format, const QString &message) const
{
    const qint64 bound = env->commonConfig.get().date_closing_financial_transactions;
    if (bound == 0)
        return;
    const QDateTime date = QDateTime::fromString(document.value(QLatin1String(key)).toString(), format);
    if (!date.isValid() || date.toSecsSinceEpoch() < bound)
        throw TextException(message, QString());
}

QJsonObject SaveWarehouseApiFlow::queuedBody() const
{
    QJsonObject body = document;
    const int id = document.value(QLatin1String("id")).toInt();
    body.insert(QStringLiteral("type_operation"), id != 0 ? QStringLiteral("patch") : QStringLiteral("post"));
    body.insert(QStringLiteral("id"), id != 0 ? QJsonValue(id) : QJsonValue(QJsonValue::Null));
    return body;
}
