#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class NetworkException;
class ReplyStream;
class QNetworkRequest;

// The reply object of a back-office request, or an exception of the
// NetworkException family.
using APIFuture = QFuture<QJsonObject>;

// The one client of the back office's HTTP API. It knows where the back office
// is, who is asking and the bearer token; every request operation builds its
// request on the calling thread (main or pool), sends it through
// AsyncHttpRequest on the main thread and turns the reply into an APIFuture.
// It writes no log records about requests: callers log and show failures.
// Lives on the main thread; setters are called there; requests from anywhere.
class KVAPI : public QObject
{
    Q_OBJECT
public:
    explicit KVAPI(QObject *parent = nullptr);
    ~KVAPI() override;

    // The most the client reads of one reply, and the most it inflates a gzip
    // body to. The largest real reply is the first sync-db of a busy point:
    // about 100,000 rows of the order family and the menu at under 1 KiB of
    // JSON each, some 100 MiB. 256 MiB leaves room for that and still stops a
    // runaway or hostile reply (a gzip bomb, a 2 GB Content-Length) before it
    // eats the terminal's memory; past it the request fails with
    // NetworkException::ReplyTooLargeError.
    static constexpr qint64 MaxReplyBytes = qint64(256) * 1024 * 1024;
    // Bodies from this size on are inflated and parsed on the thread pool, so
    // the main thread never stalls on a large reply.
    static constexpr qint64 DecodeOnPoolFromBytes = 64 * 1024;

    // The API host behind the tenant domain when no "--host" is given.
    static QString defaultHost();

    // scheme://domain.host/terminal followed by the path (which may carry a query).
    QUrl buildUrl(const QString &path) const;

    // True while the bearer token counts as valid (now <= expiresAt).
    bool hasValidToken() const;

    // Seconds since the epoch; replaceable so that expiry can be shown exactly.
    void setClock(std::function<qint64()> clock);

    void setHost(const QString &host);
    void setHttps(bool https);
    void setIgnoreSslErrors(bool ignore);
    // Whether the requests from now on accept a certificate that does not verify.
    bool ignoresSslErrors() const;
    // How long a REST call (create, partial update, delete) waits for its
    // answer before it fails with a time-out; 30 s unless set.
    void setRestTimeoutMs(int ms);
    void setVersion(const QString &name, const QString &code);
    void setAppNames(const QString &shortName, const QString &longName);
    void setScreen(double width, double height, double dpi, int orientation);
    void setCoordinates(double latitude, double longitude);
    void enableSupportMode();

public Q_SLOTS:
    virtual APIFuture requestToken(const QString &domain, const QString &fingerprint);
    virtual APIFuture requestSyncDB(const QJsonArray &body, const qlonglong &update_at,
                                    const QStringList &tables = {}, int timeout = 30000);
    // The same request, the body of a successful reply handed to `rows` piece
    // by piece as it arrives instead of being held whole; the future yields
    // what `rows` leaves of the reply's object once it has taken every piece.
    // An error answer is read and decoded as for requestSyncDB.
    virtual APIFuture streamSyncDB(const QJsonArray &body, qlonglong update_at, const QStringList &tables,
                                   int timeout, std::shared_ptr<ReplyStream> rows);
    virtual APIFuture requestCreate(const QJsonObject &body, const QString &endPoint);
    virtual APIFuture requestPatch(const QJsonObject &body, const QString &endPoint);
    virtual APIFuture requestDelete(const QString &endPoint);

    APIFuture requestRegistration(const QString &domain, const QString &fingerprint);
    APIFuture requestRefresh();
    APIFuture requestPing();
    // The cheapest request, as the test of the link itself: a ping whose
    // answer of any status is the link up (successRequest), and which fails
    // when no answer came, counted toward going offline as a failed request is.
    APIFuture requestLinkCheck();
    APIFuture requestSendLogs(const QJsonArray &logs);
    APIFuture requestSyncOff();
    APIFuture requestUpload(const QString &type, const QMap<QString, QString> &paths);
    APIFuture requestGet(const QString &endPoint);
    APIFuture requestClientOrders(int page, const QString &clientUuid);

Q_SIGNALS:
    // A request failed; `aboutRequest` when the back office answered about
    // that request alone (NetworkException::isAnswerAboutRequest).
    void errorRequest(bool aboutRequest = false);
    void successRequest();
    void accessRejected(int code, const QString &message, const QString &description);

private:
    // Everything a request reads of the client, copied under the lock.
    struct State
    {
        bool ignoreSslErrors = false;
        QString scheme = QStringLiteral("https");
        QString host;
        QString domain;
        QString accessToken;
        QString refreshToken;
        qint64 expiresAt = 0;
        QString versionName = QStringLiteral("0.0.1");
        QString versionCode = QStringLiteral("1");
        QString appName = QStringLiteral("terminal");
        double screenWidth = 0;
        double screenHeight = 0;
        double screenDpi = 0;
        int screenOrientation = 0;
        double latitude = 0;
        double longitude = 0;
        bool supportMode = false;
        int restTimeoutMs = 30000;
    };

    enum HeaderSet : unsigned {
        ContentType = 1u << 0,
        Http2Off = 1u << 1,
        Device = 1u << 2,
        Environment = 1u << 3,
        Bearer = 1u << 4,
    };

    using Send = std::function<QFuture<QNetworkReply *>(const QNetworkRequest &, bool ignoreSslErrors)>;
    using ReplyHandler = std::function<APIFuture(QNetworkReply *)>;

    State state() const;
    void setDomain(const QString &domain);
    void storeToken(const QJsonObject &reply);

    QNetworkRequest newRequest(const State &state, const QUrl &url, unsigned headers) const;
    static void compressRequestBody(QNetworkRequest &request, QByteArray &body);

    // Sends the request unless its address cannot name a back office.
    static QFuture<QNetworkReply *> transmit(const State &state, const QNetworkRequest &request,
                                             const Send &send);

    APIFuture passTokenGate(std::function<APIFuture()> reissue, std::function<APIFuture()> send);
    // What a failed request tells the watchers of the link (errorRequest, accessRejected).
    enum class Reporting {
        // Nothing: the caller reports what it makes of the failure.
        Silent,
        // Only a rejection of the terminal: the call is about one record, and
        // its failure says nothing of the link (the caller tests the link).
        RejectionOnly,
        // Every failure, counted toward going offline.
        Counted,
    };
    APIFuture guardedChain(QFuture<QNetworkReply *> sent, ReplyHandler handler, Reporting reporting,
                           std::function<void()> cleanup = {});
    ReplyHandler tokenReplyHandler(bool withStatus);
    void reportRequestError(const NetworkException &e, Reporting reporting);

    APIFuture sendSyncDB(const QJsonArray &body, qlonglong update_at, const QStringList &tables, int timeout,
                         std::shared_ptr<ReplyStream> rows = {});
    APIFuture sendRest(const QByteArray &verb, const QString &endPoint, const QJsonObject &body);
    APIFuture sendUpload(const QString &type, const QMap<QString, QString> &paths);

    mutable QMutex m_mutex;
    State m_state;
    std::function<qint64()> m_clock;
};
