#pragma once

#include "shared/contracts/iservice.h"
#include "entities/maxlog.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QMutex>

#include <memory>

class AppEnv;

// Verifies a buyer's age for the selected order with the identity service,
// trying the legal entities whose integration is active until one answers
// without error, and stores the deciding answer as one `max_logs` row with its
// journal row. Tokens come from "max-age-verification-config" and are never logged.
class MaxAgeCheckService : public IService
{
    Q_OBJECT
public:
    struct ApiRequestResult
    {
        MaxLog record;
        bool success = false;
        QString error;
    };

    explicit MaxAgeCheckService(AppEnv *env, QObject *parent = nullptr);
    ~MaxAgeCheckService() override;

    // Main thread. Never wait for the future there: the requests are answered
    // on it. A failed request ends the check (logged) with what it had.
    // The record names the order `orderUuid` the check was made for.
    QFuture<MaxLog> check(const QString &orderUuid, const QByteArray &sessionId);

public Q_SLOTS:
    // Rebuilds the token map from the configuration.
    void run() override;
    void stop() override;

private:
    struct Check;

    // Asks with the next token; the answer decides whether to go on.
    QFuture<MaxLog> askNext(const std::shared_ptr<Check> &state);
    QFuture<ApiRequestResult> getMaxApiResponse(const QString &token, const QString &orderUuid,
                                                const QByteArray &sessionId);
    // Stores the deciding answer on the pool; the record comes back on this thread.
    QFuture<MaxLog> storeAndAnswer(const MaxLog &record);
    static void store(AppEnv *env, const MaxLog &record);

    AppEnv *m_env;
    QMutex m_lock;
    // Legal-entity uuid -> token, in the order the entities are tried.
    QList<QPair<QString, QString>> m_tokens;
    QList<QFuture<MaxLog>> m_stores;
};
