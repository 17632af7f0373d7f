#include "maxagecheckservice.h"

#include "appcore/appenv.h"
#include "flows/flowtransaction.h"
#include "repos/entityrepo.h"
#include "repos/versionclock.h"
#include "services/kvapi/asynchttprequest.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"
#include "shared/writeorder/writeorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>
#include <QUuid>

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("MaxAgeCheckService", text);
}

void logFailure(const AppException &e)
{
    KV_LOG(LogWarning, "MaxAgeCheckService::check::<lambda_1>::operator ()",
           "[MAXAGECHECKSERVICE] op=check status=error msg=" << e.text() << " descr=" << e.description());
}

QJsonObject objectAt(const QJsonObject &root, std::initializer_list<const char *> path)
{
    QJsonObject node = root;
    for (const char *key : path)
        node = node.value(QLatin1String(key)).toObject();
    return node;
}

MaxAgeCheckService::ApiRequestResult evaluate(QNetworkReply *reply, const QString &orderUuid,
                                              const QByteArray &sessionId)
{
    MaxAgeCheckService::ApiRequestResult result;
    MaxLog &record = result.record;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    record.setUuid(newUuid());
    record.setOrderUuid(orderUuid);
    record.setSessionId(QString::fromUtf8(sessionId));
    record.setCreatedAt(now);
    record.setUpdatedAt(now);
    record.markAllChanged();

    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    record.setResponseBody(QString::fromUtf8(body));
    result.success = error == QNetworkReply::NoError;
    record.setIsAdult(result.success);
    record.setResponseIsOk(result.success);
    if (result.success) {
        record.setSign(objectAt(json, {"data", "verification_details", "raw_data"})
                           .value(QLatin1String("sign")).toString());
    } else {
        result.error = objectAt(json, {"error"}).value(QLatin1String("details")).toString();
    }
    record.setRequestId(objectAt(json, {"metadata"}).value(QLatin1String("request_id")).toString());
    // The body holds the buyer's verification details and the signature: it
    // is kept in `max_logs` only, never logged (the logs are stored and pushed).
    if (result.success)
        KV_LOG(LogDebug, "MaxAgeCheckService::getMaxApiResponse::<lambda_1>::operator ()",
               "[MAXCHECKAGESERVICE][CHECKAGETASK] op=check status=success request_id=" << record.request_id
                                                                                       << " bytes=" << body.size());
    else
        KV_LOG(LogDebug, "MaxAgeCheckService::getMaxApiResponse::<lambda_1>::operator ()",
               "[MAXCHECKAGESERVICE][CHECKAGETASK] op=check status=err msg=" << result.error);
    return result;
}

} // namespace

MaxAgeCheckService::MaxAgeCheckService(AppEnv *env, QObject *parent) : IService(parent), m_env(env)
{
    connect(&env->maxConfig, &PrivateEnvVariable::changed, &env->maxConfig, [this] { run(); }, Qt::DirectConnection);
}

MaxAgeCheckService::~MaxAgeCheckService()
{
    // Only stores run on the pool, and they wait for database work alone.
    for (QFuture<MaxLog> &stored : m_stores)
        stored.waitForFinished();
}

void MaxAgeCheckService::run()
{
    const QJsonObject entities = m_env->maxConfig.get().legal_entities;
    QList<QPair<QString, QString>> tokens;
    // Tried in the order the configuration lists them (sorted by uuid), so a
    // check is repeatable.
    for (auto it = entities.begin(); it != entities.end(); ++it) {
        const QJsonObject entity = it.value().toObject();
        if (entity.value(QLatin1String("is_active")).toBool())
            tokens.append({it.key(), entity.value(QLatin1String("token")).toString()});
    }
    QMutexLocker lock(&m_lock);
    m_tokens = std::move(tokens);
}

void MaxAgeCheckService::stop() {}

struct MaxAgeCheckService::Check
{
    QList<QPair<QString, QString>> tokens;
    QString orderUuid;
    QByteArray sessionId;
    qsizetype next = 0;
    MaxLog result;
};

QFuture<MaxLog> MaxAgeCheckService::check(const QString &orderUuid, const QByteArray &sessionId)
{
    auto state = std::make_shared<Check>();
    {
        QMutexLocker lock(&m_lock);
        state->tokens = m_tokens;
    }
    if (state->tokens.isEmpty()) {
        Q_EMIT push(PushNotice, tr("Не задан ни один токен интеграции с MAX ID"), true);
        return QtFuture::makeReadyFuture(MaxLog());
    }
    state->orderUuid = orderUuid;
    state->sessionId = sessionId;
    return askNext(state);
}

QFuture<MaxLog> MaxAgeCheckService::askNext(const std::shared_ptr<Check> &state)
{
    const QString legalEntityUuid = state->tokens.at(state->next).first;
    const QString token = state->tokens.at(state->next).second;
    ++state->next;
    // Each answer is taken on the main thread as its request completes there:
    // no thread waits for one, so a service that never answers holds no quit.
    // This object may be gone by then: the steps ask first.
    const QPointer<MaxAgeCheckService> self(this);
    return getMaxApiResponse(token, state->orderUuid, state->sessionId)
        .then([self, state, legalEntityUuid](const ApiRequestResult &answer) {
            state->result = answer.record;
            if (!self)
                return QtFuture::makeReadyFuture(state->result);
            if (answer.success && answer.error.isEmpty())
                return self->storeAndAnswer(state->result);
            const QString name = self->m_env->legalEntityModel.legalEntityByUuid(legalEntityUuid).name;
            Q_EMIT self->push(PushFailure,
                              tr("Не удалась проверить MAX ID у юр.лица: %1. Ошибка: %2").arg(name, answer.error), true);
            return state->next < state->tokens.size() ? self->askNext(state) : self->storeAndAnswer(state->result);
        })
        .unwrap()
        .onFailed([state](const AppException &e) {
            logFailure(e);
            return state->result;
        });
}

QFuture<MaxLog> MaxAgeCheckService::storeAndAnswer(const MaxLog &record)
{
    AppEnv *env = m_env;
    // In the write order, after every flow asked before the answer came.
    QFuture<MaxLog> stored = WriteOrder::instance().submit([env, record] {
        try {
            store(env, record);
        } catch (const AppException &e) {
            logFailure(e);
        }
        return record;
    });
    m_stores.removeIf([](const QFuture<MaxLog> &done) { return done.isFinished(); });
    m_stores.append(stored);
    // Handed over to this thread, where the chain that waits for it runs.
    return FutureRelay::to(this, stored);
}

QFuture<MaxAgeCheckService::ApiRequestResult> MaxAgeCheckService::getMaxApiResponse(const QString &token,
                                                                                   const QString &orderUuid,
                                                                                   const QByteArray &sessionId)
{
    QUrl url(m_env->maxConfig.get().url, QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("session_id"), QString::fromUtf8(sessionId));
    query.addQueryItem(QStringLiteral("verification_details"), QStringLiteral("true"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", token.toLocal8Bit());

    // Asked from the pool while the main thread finishes the request.
    return FutureRelay::after(AsyncHttpRequest::get(request, false), [orderUuid, sessionId](QFuture<QNetworkReply *> got) {
        return got.then(QCoreApplication::instance(), [orderUuid, sessionId](QNetworkReply *reply) {
            return evaluate(reply, orderUuid, sessionId);
        });
    });
}

void MaxAgeCheckService::store(AppEnv *env, const MaxLog &record)
{
    // The row and its journal row go together or not at all.
    FlowTransaction transaction(env->syncModel);
    EntityRepo::insert(record).waitForFinished();
    Sync row;
    row.uuid = newUuid();
    row.entity_uuid = record.uuid;
    row.name = record.tableName();
    row.body = record.toJson();
    row.updated_by = env->user.get().id;
    row.updated_at = VersionClock::now();
    env->syncModel.insert(QList<Sync>{row}).waitForFinished();
    transaction.commit();
}
