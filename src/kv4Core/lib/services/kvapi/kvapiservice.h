#pragma once

#include "services/kvapi/ipointservice.h"

#include <QTimer>

class AppEnv;
class KVAPI;
class KVAPIException;

// The point service over the back-office client: logs the terminal in under a
// tenant domain (offline when the back office cannot be reached), registers a
// new terminal, and keeps the environment's online flag: it counts failed
// requests, declares the terminal offline after "max_api_error" of them and
// re-checks with a token request every "check_online_timeout" ms until one
// succeeds. A rejection of the terminal ends the login.
//
// A domain text "tenant/terminal-id" is the support login: the terminal acts
// as that already registered terminal, marks its requests as support requests
// and keeps its own journal inert for the rest of the process.
//
// Lives on the main thread; every continuation runs there.
class KVApiService : public IPointService
{
    Q_OBJECT
public:
    KVApiService(AppEnv *env, KVAPI *api, QObject *parent = nullptr);
    ~KVApiService() override;

    QFuture<QJsonObject> requestToken(const QString &domain) override;
    QFuture<QJsonObject> requestRegistration(const QString &domain) override;
    QFuture<QJsonObject> syncOff() override;
    QFuture<QJsonObject> requestPing() override;
    bool isLogged() const override { return m_logged; }
    void setHttps(bool https) override;
    void setIgnoreSslErrors(bool ignore) override;

    // The re-check timer, for those who watch the offline state.
    const QTimer &recheckTimer() const { return m_recheckTimer; }
    int apiErrorCount() const { return m_apiErrorCount; }

Q_SIGNALS:
    void accessRevoked(QString message, QString description);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void checkOnline();
    void increaseApiError();
    void onAccessRejected(int code, QString message, QString description);

private:
    // The domain to ask for, after the support login form has been applied;
    // a failed future's text when the form is malformed.
    bool applySupportLogin(const QString &text, QString *domain, QString *failure);
    void loggedOnline(const QJsonObject &reply);
    void loggedOffline();
    void startRecheck();

    AppEnv *m_env = nullptr;
    KVAPI *m_api = nullptr;
    bool m_logged = false;
    QTimer m_recheckTimer;
    int m_apiErrorCount = 0;
};
