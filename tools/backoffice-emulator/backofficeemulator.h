#pragma once

#include "emulatortenant.h"
#include "httprequest.h"
#include "httpresponse.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

// A stand-in for the back office, for tests and local runs: a small HTTP/1.1
// server on 127.0.0.1 that answers the terminal's requests under
// "/terminal" as the terminal sends and expects them (token and refresh,
// registration, ping, sync-db, logs, sync-off, uploads, REST resources and
// client orders), with identity checks, bearer tokens that expire, gzip in
// both directions and API error replies. It serves one tenant in memory.
//
// It is as strict as a real server, so that client faults show: an unknown
// path is 404, a wrong method 405 (with Allow), a request without the
// headers or content type the terminal sends with it 400, a sync-db batch
// with a malformed row 422 (nothing of it stored), a body in an encoding
// other than gzip 415, a request it cannot parse (a negative or non-numeric
// Content-Length among them) 400 and the connection closed.
//
// The terminal addresses "<domain>.<api host>"; the emulator is reached as the
// HTTP proxy of the terminal (QNetworkProxy or http_proxy=http://127.0.0.1:port)
// and reads the tenant from the Host header, so every address stays as the
// terminal builds it and no request leaves the machine.
//
// Tests can make it fail, hang, delay or close a connection, and expire tokens.
class BackOfficeEmulator : public QObject
{
    Q_OBJECT
public:
    // What to do with the next requests of one path (under /terminal, no query).
    struct Fault
    {
        enum class Kind { Reply, Hang, Close, Delay, LateAnswer, Held };
        Kind kind = Kind::Reply;
        HttpResponse response; // Reply: sent as it is
        int delayMs = 0;       // Delay, LateAnswer: the normal answer comes this much later
        int times = 1;         // how many matching requests it applies to; -1 for all

        static Fault reply(int status, const QByteArray &body,
                           const QList<QPair<QByteArray, QByteArray>> &headers = {});
        static Fault reply(const HttpResponse &response);
        static Fault hang();
        static Fault close(); // every request of the path, until cleared
        static Fault delay(int ms);
        // The request is carried out at once (a document stored), its answer
        // sent `ms` later: a back office that took a call and answered after
        // the client gave up.
        static Fault lateAnswer(int ms);
        // The request waits, unanswered, until `answerHeld`: its answer is
        // made then, from what the back office holds by then.
        static Fault held();
    };

    explicit BackOfficeEmulator(EmulatorTenant tenant = EmulatorTenant::builtIn(), QObject *parent = nullptr);
    ~BackOfficeEmulator() override;

    // Listens on 127.0.0.1; port 0 picks a free one. False when it cannot.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString errorString() const;

    // The host behind the tenant domain that requests must address.
    void setApiHost(const QString &host) { m_apiHost = host.toLower(); }
    QString apiHost() const { return m_apiHost; }

    EmulatorTenant &tenant() { return m_tenant; }

    // "expires_in" of the next token replies, in seconds.
    void setTokenLifetime(int seconds) { m_tokenLifetime = seconds; }
    // Every access token issued so far is refused from now on (refresh tokens stay good).
    void expireTokens();
    // New registrations are registered at once instead of waiting for approval.
    void setAutoApprove(bool on) { m_autoApprove = on; }
    // Answer token requests with "is_outdated": true.
    void setOutdated(bool on) { m_outdated = on; }

    // Appends every sync-db row it stores (a repeat of a row received before with the
    // same values is not stored again) and every REST call it accepts to the file, one
    // compact JSON object a line: {"kind": "sync-db", "table", "fields"} or
    // {"kind": "rest", "method", "path", "query", "body", "status"}.
    // False when the file cannot be opened for appending.
    bool setRecordFile(const QString &path);

    // Serves the files below `dir` as the update repository, under
    // "/package/master/repository/" of any host (the updater's own host).
    // Faults of those paths are keyed by the whole path.
    void setUpdateRepository(const QString &dir) { m_updateRepository = dir; }
    // The path of the repository's "Updates.xml", the key of its faults.
    static QString updateManifestPath();
    // Update files go at most this many bytes a second, in a tenth of that
    // every 100 ms, as a slow line brings them; 0 (the default) sends them as
    // fast as the connection takes them.
    void setFileRate(int bytesPerSecond) { m_fileRate = bytesPerSecond; }

    // A back office that stops answering: once it has answered `exchanges`
    // sync-db requests, every later request of any path is read and left
    // unanswered, its connection open. 0 (the default) never freezes; a new
    // call starts counting afresh and thaws it.
    void setFreezeAfterSync(int exchanges)
    {
        m_freezeAfterSync = exchanges;
        m_syncAnswered = 0;
        m_frozen = false;
    }
    // Frozen from now on, as after the last of the exchanges above; setFreezeAfterSync thaws it.
    void freeze() { m_frozen = true; }
    bool isFrozen() const { return m_frozen; }

    // A gateway in front of sync-db that caps the request: a batch of more than
    // `rows` rows, or whose body (decompressed) is longer than `bytes`, is
    // refused with 413 and a page of its own, nothing of it stored. 0 lifts a cap.
    void setSyncDbCap(int rows, qint64 bytes)
    {
        m_syncRowCap = rows;
        m_syncByteCap = bytes;
    }

    void addFault(const QString &path, const Fault &fault);
    // Answers the requests held by a `held` fault, in the order they came;
    // how many there were.
    int answerHeld();
    // The fault for the requests of a REST collection (e.g. "/v1/orders"): the
    // collection's own path and every item path beneath it ("/v1/orders/<uuid>"),
    // so that a create, a partial update and a delete can be refused or stalled
    // alike. A fault of the exact path comes first.
    void addCollectionFault(const QString &collection, const Fault &fault);
    void clearFaults();

    // Every request received, in order (bodies decompressed), and a way to forget them.
    QList<HttpRequest> requests() const { return m_requests; }
    QList<HttpRequest> requests(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // Everything the terminal pushed: log records and uploaded parts.
    struct Upload
    {
        QString type;
        QString field;
        QString fileName;
        QByteArray content;
    };
    QJsonArray logs() const { return m_logs; }
    QList<Upload> uploads() const { return m_uploads; }

Q_SIGNALS:
    void requestReceived(const QString &path);

private:
    struct Connection
    {
        HttpRequestReader reader;
        bool busy = false;
    };
    struct Token
    {
        QString terminal;
        qint64 expiresAt = 0;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void serveNext(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &response);
    void finishResponse(QTcpSocket *socket);
    // Sends the head, then the body file as the connection drains (or at the
    // file rate).
    void streamFile(QTcpSocket *socket, const HttpResponse &response);
    void trickleFile(QTcpSocket *socket, QFile *file);
    bool takeFault(const QString &path, Fault *fault);
    static bool takeFirst(QList<Fault> &faults, Fault *fault);

    HttpResponse answer(const HttpRequest &request);
    HttpResponse route(const HttpRequest &request);
    HttpResponse token(const HttpRequest &request);
    HttpResponse registration(const HttpRequest &request);
    HttpResponse syncDb(const HttpRequest &request);
    HttpResponse logsBatch(const HttpRequest &request);
    HttpResponse upload(const HttpRequest &request, const QString &type);
    HttpResponse clientOrders(const HttpRequest &request);
    HttpResponse updateFile(const HttpRequest &request) const;
    HttpResponse rest(const HttpRequest &request, const QString &resourcePath);
    // The refusal of an authorised request, or nothing when the bearer is good.
    std::optional<HttpResponse> refuseBearer(const HttpRequest &request) const;
    // The token the request's bearer names, or nullptr.
    const Token *bearerToken(const HttpRequest &request) const;
    std::optional<HttpResponse> refuseTerminal(const QString &terminal) const;
    HttpResponse issueTokens(const QString &terminal);
    void record(const QJsonObject &line);
    void recordRestCall(const HttpRequest &request, const HttpResponse &response);

    QTcpServer *m_server;
    EmulatorTenant m_tenant;
    QString m_apiHost;
    int m_tokenLifetime = 3600;
    bool m_autoApprove = false;
    bool m_outdated = false;
    QHash<QTcpSocket *, Connection> m_connections;
    QHash<QString, Token> m_accessTokens;
    QHash<QString, QString> m_refreshTokens; // refresh token -> terminal
    QMap<QString, QList<Fault>> m_faults;
    QMap<QString, QList<Fault>> m_collectionFaults;
    QList<HttpRequest> m_requests;
    QJsonArray m_logs;
    QList<Upload> m_uploads;
    QFile m_record;
    QString m_updateRepository;
    int m_fileRate = 0;
    int m_syncRowCap = 0;
    qint64 m_syncByteCap = 0;
    int m_freezeAfterSync = 0;
    int m_syncAnswered = 0;
    bool m_frozen = false;
    QList<QPair<QPointer<QTcpSocket>, HttpRequest>> m_held;
};
