#pragma once

#include "services/kvapi/ipointservice.h"

#include <QJSValue>
#include <QTimer>
#include <QVariantMap>

class AppEnv;
class KVAPI;
class KVAPIException;
class QGeoPositionInfoSource;

// The point service over the back-office client: logs the terminal in under a
// tenant domain (offline when the back office cannot be reached), registers a
// new terminal, and keeps the environment's online flag: it counts failed
// requests (not those the back office answered about the request alone, such
// as a body too large or a record it refuses: those say it is there),
// declares the terminal offline after "max_api_error" of them and
// re-checks with a token request every "check_online_timeout" ms until one
// succeeds. A rejection of the terminal ends the login.
//
// Once the services run it tells the client the terminal's position and screen,
// which later requests carry in their headers; on request it uploads the
// databases and the fiscal registers' logs for support and pings the back office.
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
    // Folds the write-ahead logs into both database files, then uploads
    // "point.db", "logs.db" and the archive of "kkt-logs" (those that exist) as
    // "db-and-log". Fails with "Не найдено ни одного файла для отправки" when
    // there is none. The archive is deleted once the upload has answered.
    QFuture<QJsonObject> requestSendDb() override;
    QFuture<QJsonObject> requestPing() override;
    QFuture<QJsonObject> requestClientOrders(int page, const QString &clientUuid);
    // The live warehouse documents of a type: "writeoff", "invoice" or "inventory".
    QFuture<QJsonObject> requestWarehouseDocuments(const QString &type);
    bool isLogged() const override { return m_logged; }
    void setHttps(bool https) override;
    void setIgnoreSslErrors(bool ignore) override;

    // The re-check timer, for those who watch the offline state.
    const QTimer &recheckTimer() const { return m_recheckTimer; }
    int apiErrorCount() const { return m_apiErrorCount; }

    // Where the position comes from: the platform's default source unless a
    // provider is named (a receiver over NMEA, for one), with its parameters,
    // and how long one request for a position waits.
    struct PositionProvider
    {
        QString name;
        QVariantMap parameters;
        int timeoutMs = 30000;
    };
    void setPositionProvider(const PositionProvider &provider) { m_positionProvider = provider; }

    // One request for the terminal's position; the answer goes to the client.
    void setCoordinates();
    // The primary screen's size, density and orientation go to the client.
    // Nothing without a GUI application or a screen.
    void setWindowSize();

Q_SIGNALS:
    void accessRevoked(QString message, QString description);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void checkOnline();
    void increaseApiError(bool aboutRequest = false);
    void onAccessRejected(int code, QString message, QString description);
    // Script-facing upload: cb() on success, cb(text, description) on failure.
    void sendDb(QJSValue cb);
    // Script-facing ping: cb(false, milliseconds), or cb(text, description).
    void pingCluster(QJSValue cb);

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
    PositionProvider m_positionProvider;
    QGeoPositionInfoSource *m_positionSource = nullptr; // a child, replaced at each run
};
