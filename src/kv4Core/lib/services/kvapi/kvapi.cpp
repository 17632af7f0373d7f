#include "kvapi.h"

#include "asynchttprequest.h"
#include "kvapiexception.h"
#include "replystream.h"
#include "shared/futurerelay.h"
#include "shared/kktlogsarchive/gzip.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#ifndef KV_API_HOST
#define KV_API_HOST "api.korvantis.example"
#endif

namespace {

constexpr int DefaultTimeoutMs = 30000;
constexpr int TokenTimeoutMs = 10000;
constexpr int CompressFromBytes = 1024;
constexpr qint64 ExpiryMarginSecs = 60;

// Set by the re-issue step for the one call it makes: that call goes out with
// the token the refresh just brought, whatever its expiry, so a back office
// that hands out short-lived tokens cannot make a request refresh for ever.
thread_local bool t_reissuing = false;

QByteArray compact(const QJsonDocument &doc)
{
    return doc.toJson(QJsonDocument::Compact);
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 6);
}

// What a reply handler keeps of the reply before it lets the reply go.
struct ReplyData
{
    QByteArray body;
    QByteArray encoding;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int httpStatus = 0; // 0 when no reply head arrived
};

// A reply that finished without error but holds fewer bytes than it announced
// was cut off (the connection closed or was reset mid-body): the network
// stack reports such a reply as complete, so it is told apart here. Every
// request names its own Accept-Encoding, so the stack never inflates a body
// by itself and the bytes counted are the bytes announced.
bool isCutShort(QNetworkReply *reply, const QByteArray &body)
{
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && body.size() < announced;
}

ReplyData takeReply(QNetworkReply *reply)
{
    ReplyData data;
    data.body = reply->readAll();
    data.encoding = reply->rawHeader("Content-Encoding");
    data.error = reply->error();
    data.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (data.error == QNetworkReply::NoError && isCutShort(reply, data.body))
        data.error = QNetworkReply::RemoteHostClosedError;
    reply->deleteLater();
    return data;
}

// A reply head arrived, and then the connection ended before the body did.
bool isCutMidReply(const ReplyData &data)
{
    return data.httpStatus != 0 && data.error == QNetworkReply::RemoteHostClosedError;
}

QJsonObject parseObject(const QByteArray &body, bool *ok = nullptr)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (ok)
        *ok = error.error == QJsonParseError::NoError;
    return doc.object();
}

// How a reply body is coded. Every request asks for gzip: a body is inflated
// when the reply says gzip, or when it says nothing and starts like a gzip
// stream (replies to the REST requests may come compressed without the
// header); any other coding is one the client never asked for.
enum class BodyCoding { Plain, Gzip, Unknown };

BodyCoding codingOf(const ReplyData &data)
{
    if (data.encoding == "gzip")
        return BodyCoding::Gzip;
    if (!data.encoding.isEmpty())
        return BodyCoding::Unknown;
    return data.body.startsWith("\x1f\x8b") ? BodyCoding::Gzip : BodyCoding::Plain;
}

// A reply body after gunzip (where coded so) and parsing.
struct Decoded
{
    QJsonObject object;
    bool parsed = false;
    bool empty = false;         // no body at all (a 204, say)
    bool tooLarge = false;      // inflated past KVAPI::MaxReplyBytes
    bool unknownCoding = false; // a Content-Encoding other than gzip
};

Decoded decodeNow(const QByteArray &body, BodyCoding coding)
{
    Decoded decoded;
    decoded.empty = body.isEmpty();
    switch (coding) {
    case BodyCoding::Unknown:
        decoded.unknownCoding = true;
        break;
    case BodyCoding::Plain:
        decoded.object = parseObject(body, &decoded.parsed);
        break;
    case BodyCoding::Gzip: {
        const QByteArray text = gzipDecompress(body, KVAPI::MaxReplyBytes, &decoded.tooLarge);
        if (!decoded.tooLarge)
            decoded.object = parseObject(text, &decoded.parsed);
        break;
    }
    }
    return decoded;
}

// Decodes the reply (on the pool when its body is large) and hands it to
// `finish` on the main thread; a small body is finished at once, in this call.
template <typename Finish>
APIFuture decodeReply(ReplyData data, Finish finish)
{
    const BodyCoding coding = codingOf(data);
    QByteArray body = std::exchange(data.body, {});
    auto finishOnMain = [data = std::move(data), finish = std::move(finish)](QFuture<Decoded> decoded) mutable {
        return decoded.then(QCoreApplication::instance(),
                            [data = std::move(data), finish = std::move(finish)](const Decoded &d) {
                                return finish(data, d);
                            });
    };
    if (body.size() < KVAPI::DecodeOnPoolFromBytes)
        return finishOnMain(QtFuture::makeReadyFuture(decodeNow(body, coding)));
    // The pool may finish the decoding before a step is attached: it goes through the relay.
    return FutureRelay::after(
        QtConcurrent::run([body = std::move(body), coding] { return decodeNow(body, coding); }), std::move(finishOnMain));
}

// Whether a caller uses what the reply says. A reply that is read must be
// whole JSON or no body at all (the empty object); one that nobody reads is
// judged by its status and by arriving whole.
enum class Body { Read, Unread };

// The reply's object, or the exception it calls for. A coding never asked for
// wins over an error status, and an error status over a body that does not
// parse.
QJsonObject replyObject(const ReplyData &data, const Decoded &decoded, int httpStatus, Body body)
{
    if (decoded.tooLarge)
        throw NetworkException(NetworkException::ReplyTooLargeError, 1, {});
    if (body == Body::Read && decoded.unknownCoding)
        throw NetworkException(NetworkException::UnknownContentEncodingError, 1, {});
    if (data.error != QNetworkReply::NoError) {
        KVAPIException failure(data.error, decoded.object, httpStatus);
        failure.replyStatus = data.httpStatus;
        throw failure;
    }
    if (body == Body::Read && !decoded.parsed && !decoded.empty)
        throw NetworkException(NetworkException::ReplyParseError, 1, {});
    return decoded.object;
}

// The reply handler of a request whose result is the reply's object.
APIFuture jsonReply(QNetworkReply *reply, Body body)
{
    return decodeReply(takeReply(reply),
                       [body](const ReplyData &data, const Decoded &d) { return replyObject(data, d, 1, body); });
}

APIFuture readReply(QNetworkReply *reply)
{
    return jsonReply(reply, Body::Read);
}

APIFuture unreadReply(QNetworkReply *reply)
{
    return jsonReply(reply, Body::Unread);
}

// A tenant domain is one host label; anything else could steer the request
// (and the terminal's credentials) to another host.
bool isHostLabel(const QString &domain)
{
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    return label.match(domain).hasMatch();
}

// Releases an upload's multipart body and closes its files, once.
struct UploadCleanup
{
    QHttpMultiPart *multipart = nullptr;
    std::shared_ptr<bool> done = std::make_shared<bool>(false);

    void operator()() const
    {
        if (*done)
            return;
        *done = true;
        const QList<QFile *> files = multipart->findChildren<QFile *>();
        for (QFile *file : files)
            file->close();
        multipart->deleteLater();
    }
};

} // namespace

KVAPI::KVAPI(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_state.host = defaultHost();
}

KVAPI::~KVAPI() = default;

QString KVAPI::defaultHost()
{
    return QStringLiteral(KV_API_HOST);
}

KVAPI::State KVAPI::state() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}

QUrl KVAPI::buildUrl(const QString &path) const
{
    const State s = state();
    return QUrl(s.scheme + QStringLiteral("://") + s.domain + QLatin1Char('.') + s.host
                    + QStringLiteral("/terminal") + path,
                QUrl::TolerantMode);
}

bool KVAPI::hasValidToken() const
{
    const qint64 expiresAt = state().expiresAt;
    return m_clock() <= expiresAt;
}

void KVAPI::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void KVAPI::setHost(const QString &host)
{
    QMutexLocker lock(&m_mutex);
    m_state.host = host;
}

void KVAPI::setRestTimeoutMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_state.restTimeoutMs = ms > 0 ? ms : DefaultTimeoutMs;
}

void KVAPI::setHttps(bool https)
{
    bool weakened = false;
    {
        QMutexLocker lock(&m_mutex);
        weakened = !https && m_state.scheme != QLatin1String("http");
        m_state.scheme = https ? QStringLiteral("https") : QStringLiteral("http");
    }
    if (weakened) {
        KV_LOG(LogWarning, "KVAPI::setHttps",
               "[KVAPI] op=setHttps status=off msg=back-office traffic and tokens go unencrypted");
    }
}

void KVAPI::setIgnoreSslErrors(bool ignore)
{
    bool weakened = false;
    {
        QMutexLocker lock(&m_mutex);
        weakened = ignore && !m_state.ignoreSslErrors;
        m_state.ignoreSslErrors = ignore;
    }
    if (weakened) {
        KV_LOG(LogWarning, "KVAPI::setIgnoreSslErrors",
               "[KVAPI] op=setIgnoreSslErrors status=on msg=certificate errors of the back office are "
               "ignored; its identity is not checked");
    }
}

bool KVAPI::ignoresSslErrors() const
{
    QMutexLocker lock(&m_mutex);
    return m_state.ignoreSslErrors;
}

void KVAPI::setVersion(const QString &name, const QString &code)
{
    QMutexLocker lock(&m_mutex);
    m_state.versionName = name;
    m_state.versionCode = code;
}

void KVAPI::setAppNames(const QString &shortName, const QString &longName)
{
    Q_UNUSED(shortName)
    QMutexLocker lock(&m_mutex);
    m_state.appName = longName;
}

void KVAPI::setScreen(double width, double height, double dpi, int orientation)
{
    QMutexLocker lock(&m_mutex);
    m_state.screenWidth = width;
    m_state.screenHeight = height;
    m_state.screenDpi = dpi;
    m_state.screenOrientation = orientation;
}

void KVAPI::setCoordinates(double latitude, double longitude)
{
    QMutexLocker lock(&m_mutex);
    m_state.latitude = latitude;
    m_state.longitude = longitude;
}

void KVAPI::enableSupportMode()
{
    QMutexLocker lock(&m_mutex);
    m_state.supportMode = true;
}

void KVAPI::setDomain(const QString &domain)
{
    QMutexLocker lock(&m_mutex);
    m_state.domain = domain;
}

void KVAPI::storeToken(const QJsonObject &reply)
{
    const qint64 now = m_clock();
    QMutexLocker lock(&m_mutex);
    m_state.accessToken = reply.value(QLatin1String("access_token")).toString();
    m_state.refreshToken = reply.value(QLatin1String("refresh_token")).toString();
    m_state.expiresAt = now + reply.value(QLatin1String("expires_in")).toInteger(0) - ExpiryMarginSecs;
}

QNetworkRequest KVAPI::newRequest(const State &s, const QUrl &url, unsigned headers) const
{
    QNetworkRequest request(url);
    // The bearer token, the refresh token and the terminal's id go to the
    // back office's own origin only: a redirect elsewhere fails the request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(AsyncHttpRequest::MaxReplyBytesAttribute, MaxReplyBytes);
    if (headers & Http2Off)
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (headers & ContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (headers & Bearer)
        request.setRawHeader("Authorization", "Bearer " + s.accessToken.toLocal8Bit());
    request.setRawHeader("X-Version-Name", s.versionName.toLocal8Bit());
    request.setRawHeader("X-Version-Code", s.versionCode.toLocal8Bit());
    if (headers & Device) {
        request.setRawHeader("X-Os-Version", QSysInfo::kernelVersion().toLocal8Bit());
        request.setRawHeader("X-Os-Model", QSysInfo::productType().toLocal8Bit());
        request.setRawHeader("X-Architecture", QSysInfo::currentCpuArchitecture().toLocal8Bit());
    }
    request.setRawHeader("X-App", s.appName.toLocal8Bit());
    if (headers & Environment) {
        request.setRawHeader("X-Screen-Width", number(s.screenWidth));
        request.setRawHeader("X-Screen-Height", number(s.screenHeight));
        request.setRawHeader("X-Screen-Dpi", number(s.screenDpi));
        request.setRawHeader("X-Screen-Orientation", QByteArray::number(s.screenOrientation));
        request.setRawHeader("X-Longitude", number(s.longitude));
        request.setRawHeader("X-Latitude", number(s.latitude));
        request.setRawHeader("X-Thread-Pool", QByteArray::number(QThread::idealThreadCount()));
    }
    // Named on every request, so the network stack never inflates a body
    // behind the client's back: the client inflates what it asked for and
    // checks the bytes that arrived against the length announced.
    request.setRawHeader("Accept-Encoding", "gzip");
    if (s.supportMode)
        request.setRawHeader("X-Support-Mode", "1");
    return request;
}

void KVAPI::compressRequestBody(QNetworkRequest &request, QByteArray &body)
{
    if (body.size() < CompressFromBytes)
        return;
    const QByteArray compressed = gzipCompress(body, 9);
    if (compressed.isEmpty() || compressed.size() >= body.size())
        return;
    request.setRawHeader("Content-Encoding", "gzip");
    body = compressed;
}

QFuture<QNetworkReply *> KVAPI::transmit(const State &s, const QNetworkRequest &request, const Send &send)
{
    if (!isHostLabel(s.domain))
        return QtFuture::makeExceptionalFuture<QNetworkReply *>(
            KVAPIException(QNetworkReply::HostNotFoundError, {}, 1));
    return send(request, s.ignoreSslErrors);
}

// ---- token gate and reply chains --------------------------------------------

APIFuture KVAPI::passTokenGate(std::function<APIFuture()> reissue, std::function<APIFuture()> send)
{
    const bool reissued = std::exchange(t_reissuing, false);
    if (reissued || hasValidToken())
        return send();
    return requestRefresh()
        .then([api = QPointer<KVAPI>(this), reissue = std::move(reissue)](const QJsonObject &) {
            if (!api) {
                QPromise<QJsonObject> gone; // dropped unfinished: the request ends cancelled
                return gone.future();
            }
            t_reissuing = true;
            const auto reset = qScopeGuard([] { t_reissuing = false; });
            return reissue();
        })
        .unwrap();
}

APIFuture KVAPI::guardedChain(QFuture<QNetworkReply *> sent, ReplyHandler handler, Reporting reporting,
                              std::function<void()> cleanup)
{
    // Unwrapped first, so that a reply decoded on the pool that fails later
    // is reported like one that fails at once.
    return sent.then(handler).unwrap().onFailed(
        [api = QPointer<KVAPI>(this), reporting, cleanup = std::move(cleanup)](const NetworkException &e) -> QJsonObject {
            if (cleanup)
                cleanup();
            if (api)
                api->reportRequestError(e, reporting);
            e.raise(); // the same class, code, status and body
            return {};
        });
}

void KVAPI::reportRequestError(const NetworkException &e, Reporting reporting)
{
    if (reporting == Reporting::Silent)
        return;
    if (reporting == Reporting::Counted)
        Q_EMIT errorRequest(e.isAnswerAboutRequest());
    const auto *apiError = dynamic_cast<const KVAPIException *>(&e);
    if (apiError && apiError->isAccessRejected())
        Q_EMIT accessRejected(apiError->code(), apiError->text(), apiError->description());
}

KVAPI::ReplyHandler KVAPI::tokenReplyHandler(bool withStatus)
{
    return [api = QPointer<KVAPI>(this), withStatus](QNetworkReply *reply) {
        return decodeReply(takeReply(reply), [api, withStatus](const ReplyData &data, const Decoded &d) {
            const QJsonObject object = replyObject(data, d, withStatus ? data.httpStatus : 1, Body::Read);
            // A reply without a token would leave the terminal without a
            // working one: it fails, and the token held so far stays.
            if (object.value(QLatin1String("access_token")).toString().isEmpty())
                throw NetworkException(NetworkException::ReplyParseError, 1, {});
            if (api)
                api->storeToken(object);
            return object;
        });
    };
}

// ---- requests without a token -------------------------------------------------

APIFuture KVAPI::requestToken(const QString &domain, const QString &fingerprint)
{
    setDomain(domain);
    const State s = state();
    const QNetworkRequest request = newRequest(s, buildUrl(QStringLiteral("/v1/oauth/token")),
                                               ContentType | Http2Off | Device | Environment);
    const QByteArray body = compact(QJsonDocument(QJsonObject{
        {QStringLiteral("grant_type"), QStringLiteral("uuid")},
        {QStringLiteral("uuid"), fingerprint},
    }));
    return transmit(s, request,
                    [&body](const QNetworkRequest &r, bool ssl) {
                        return AsyncHttpRequest::post(r, body, ssl, TokenTimeoutMs);
                    })
        .then(tokenReplyHandler(true))
        .unwrap();
}

APIFuture KVAPI::requestRegistration(const QString &domain, const QString &fingerprint)
{
    setDomain(domain);
    const State s = state();
    const QNetworkRequest request = newRequest(s, buildUrl(QStringLiteral("/v1/registration")),
                                               ContentType | Http2Off | Device | Environment);
    const QByteArray body = compact(QJsonDocument(QJsonObject{{QStringLiteral("uuid"), fingerprint}}));
    return transmit(s, request,
                    [&body](const QNetworkRequest &r, bool ssl) {
                        return AsyncHttpRequest::post(r, body, ssl, DefaultTimeoutMs);
                    })
        .then(&unreadReply) // the terminal waits for the back office to approve it
        .unwrap();
}

APIFuture KVAPI::requestRefresh()
{
    const State s = state();
    const QNetworkRequest request =
        newRequest(s, buildUrl(QStringLiteral("/v1/oauth/token")), ContentType | Http2Off | Device);
    const QByteArray body = compact(QJsonDocument(QJsonObject{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), s.refreshToken},
    }));
    return transmit(s, request,
                    [&body](const QNetworkRequest &r, bool ssl) {
                        return AsyncHttpRequest::post(r, body, ssl, DefaultTimeoutMs);
                    })
        .then(tokenReplyHandler(false))
        .unwrap();
}

APIFuture KVAPI::requestPing()
{
    const State s = state();
    const QNetworkRequest request = newRequest(s, buildUrl(QStringLiteral("/v1/ping")), 0);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return transmit(s, request,
                    [](const QNetworkRequest &r, bool ssl) {
                        return AsyncHttpRequest::post(r, QByteArray(), ssl, DefaultTimeoutMs);
                    })
        .then([timer](QNetworkReply *reply) {
            const qint64 elapsed = timer->elapsed();
            // Any reply within the time-out is a ping, whatever its status;
            // one whose body was cut off is a broken line, not a ping.
            const ReplyData data = takeReply(reply);
            if (isCutMidReply(data))
                throw KVAPIException(data.error, {}, 1);
            return QJsonObject{{QStringLiteral("ping"), elapsed}};
        });
}

APIFuture KVAPI::requestLinkCheck()
{
    const State s = state();
    const QNetworkRequest request = newRequest(s, buildUrl(QStringLiteral("/v1/ping")), 0);
    auto sent = transmit(s, request, [](const QNetworkRequest &r, bool ssl) {
        return AsyncHttpRequest::post(r, QByteArray(), ssl, DefaultTimeoutMs);
    });
    auto handler = [api = QPointer<KVAPI>(this)](QNetworkReply *reply) {
        const ReplyData data = takeReply(reply);
        // An answer of any status is the link up; a line closed, refused or
        // timed out before the answer's head is none.
        if (data.httpStatus == 0)
            throw NetworkException(data.error, 0, {});
        if (api)
            Q_EMIT api->successRequest();
        return QtFuture::makeReadyFuture(QJsonObject{{QStringLiteral("status"), data.httpStatus}});
    };
    return guardedChain(sent, handler, Reporting::Counted);
}

// ---- requests behind the token gate ------------------------------------------

APIFuture KVAPI::requestSendLogs(const QJsonArray &logs)
{
    return passTokenGate([this, logs] { return requestSendLogs(logs); },
                         [this, logs] {
                             const State s = state();
                             QNetworkRequest request =
                                 newRequest(s, buildUrl(QStringLiteral("/v1/logs")),
                                            Http2Off | ContentType | Bearer);
                             QByteArray body = compact(QJsonDocument(logs));
                             compressRequestBody(request, body);
                             auto sent = transmit(s, request, [&body](const QNetworkRequest &r, bool ssl) {
                                 return AsyncHttpRequest::post(r, body, ssl, DefaultTimeoutMs);
                             });
                             return guardedChain(sent, &unreadReply, Reporting::Silent);
                         });
}

APIFuture KVAPI::requestSyncDB(const QJsonArray &body, const qlonglong &update_at, const QStringList &tables,
                               int timeout)
{
    const qlonglong updatedAfter = update_at;
    return passTokenGate([this, body, updatedAfter, tables,
                          timeout] { return requestSyncDB(body, updatedAfter, tables, timeout); },
                         [this, body, updatedAfter, tables, timeout] {
                             return sendSyncDB(body, updatedAfter, tables, timeout);
                         });
}

APIFuture KVAPI::streamSyncDB(const QJsonArray &body, qlonglong update_at, const QStringList &tables, int timeout,
                              std::shared_ptr<ReplyStream> rows)
{
    return passTokenGate([this, body, update_at, tables, timeout,
                          rows] { return streamSyncDB(body, update_at, tables, timeout, rows); },
                         [this, body, update_at, tables, timeout, rows] {
                             return sendSyncDB(body, update_at, tables, timeout, rows);
                         });
}

namespace {

// How much of a streamed reply the connection keeps while the stream takes no more.
constexpr qint64 StreamBufferBytes = 1024 * 1024;
constexpr qint64 StreamPieceBytes = 256 * 1024;

bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}

// Hands the body of a successful reply to `stream` as it arrives, while the
// stream takes it; an error answer stays in the reply, to be decoded whole.
struct StreamFeed
{
    std::shared_ptr<ReplyStream> stream;
    bool started = false;
    qint64 taken = 0;

    void pull(QNetworkReply *reply)
    {
        if (stream->hasGivenUp()) {
            // Nothing more of it is read: the transfer ends now, and the
            // stream tells why (reply handler below).
            reply->abort();
            return;
        }
        while (stream->wantsMore() && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(StreamPieceBytes);
            taken += piece.size();
            stream->append(piece);
        }
    }

    void arrived(const std::shared_ptr<StreamFeed> &self, QNetworkReply *reply)
    {
        if (!isSuccessStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
            reply->setReadBufferSize(0);
            return;
        }
        if (!started) {
            started = true;
            reply->setReadBufferSize(StreamBufferBytes);
            bool known = false;
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            stream->begin(reply->rawHeader("Content-Encoding"), known ? announced : -1);
            stream->setResume([weak = std::weak_ptr<StreamFeed>(self), guard = QPointer<QNetworkReply>(reply)] {
                if (const std::shared_ptr<StreamFeed> feed = weak.lock(); feed && guard)
                    feed->pull(guard);
            });
        }
        pull(reply);
    }
};

} // namespace

APIFuture KVAPI::sendSyncDB(const QJsonArray &rows, qlonglong update_at, const QStringList &tables, int timeout,
                            std::shared_ptr<ReplyStream> stream)
{
    const State s = state();
    QUrlQuery query;
    for (const QString &table : tables)
        query.addQueryItem(QStringLiteral("return_only[]"), table);
    query.addQueryItem(QStringLiteral("updated_after"), QString::number(update_at));
    QUrl url = buildUrl(QStringLiteral("/v2/sync-db"));
    url.setQuery(query);

    QNetworkRequest request = newRequest(s, url, Http2Off | ContentType | Bearer);
    QByteArray body = compact(QJsonDocument(rows));
    compressRequestBody(request, body);
    std::shared_ptr<StreamFeed> feed;
    AsyncHttpRequest::BodyReader reader;
    if (stream) {
        feed = std::make_shared<StreamFeed>();
        feed->stream = stream;
        reader = [feed](QNetworkReply *reply) { feed->arrived(feed, reply); };
    }
    auto sent = transmit(s, request, [&body, timeout, &reader](const QNetworkRequest &r, bool ssl) {
        return reader ? AsyncHttpRequest::post(r, body, ssl, timeout, reader)
                      : AsyncHttpRequest::post(r, body, ssl, timeout);
    });

    auto whole = [api = QPointer<KVAPI>(this)](QNetworkReply *reply) {
        return decodeReply(takeReply(reply), [api](const ReplyData &data, const Decoded &d) {
            // A body too large for the back office or a gateway before it: the
            // batch is at fault, not the answer, whatever page came with it.
            if (data.httpStatus == NetworkException::RequestTooLargeStatus) {
                NetworkException tooLarge(data.error, data.httpStatus, {});
                tooLarge.replyStatus = data.httpStatus;
                throw tooLarge;
            }
            const QJsonObject object = replyObject(data, d, 1, Body::Read);
            // A synchronisation always answers with an object: no body is no answer.
            if (d.empty)
                throw NetworkException(NetworkException::ReplyParseError, 1, {});
            if (api)
                Q_EMIT api->successRequest();
            return object;
        });
    };
    if (!stream)
        return guardedChain(sent, whole, Reporting::Counted);
    auto streamed = [api = QPointer<KVAPI>(this), feed, whole](QNetworkReply *reply) -> APIFuture {
        if (feed->stream->hasGivenUp()) {
            // Let go by the stream (aborted, or complete all the same): its reason is the failure.
            reply->deleteLater();
            return feed->stream->finish();
        }
        const bool success = reply->error() == QNetworkReply::NoError
                             && isSuccessStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        if (!success) {
            feed->stream->abandon();
            return whole(reply);
        }
        // The rest of the body, whatever the stream's pace: the reply is complete.
        if (!feed->started)
            feed->arrived(feed, reply);
        while (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(StreamPieceBytes);
            feed->taken += piece.size();
            feed->stream->append(piece);
        }
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        reply->deleteLater();
        if (known && feed->taken < announced) {
            // Cut off mid-body: as a whole reply cut off is told.
            feed->stream->abandon();
            KVAPIException cut(QNetworkReply::RemoteHostClosedError, {}, 1);
            cut.replyStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            return QtFuture::makeExceptionalFuture<QJsonObject>(cut);
        }
        return feed->stream->finish().then(QCoreApplication::instance(), [api](const QJsonObject &object) {
            if (api)
                Q_EMIT api->successRequest();
            return object;
        });
    };
    return guardedChain(sent, streamed, Reporting::Counted, [feed] { feed->stream->abandon(); });
}

APIFuture KVAPI::requestSyncOff()
{
    return passTokenGate([this] { return requestSyncOff(); },
                         [this] {
                             const State s = state();
                             const QNetworkRequest request = newRequest(
                                 s, buildUrl(QStringLiteral("/v1/sync-off")), ContentType | Bearer);
                             auto sent = transmit(s, request, [](const QNetworkRequest &r, bool ssl) {
                                 return AsyncHttpRequest::post(r, QByteArray(), ssl, DefaultTimeoutMs);
                             });
                             return guardedChain(sent, &unreadReply, Reporting::Counted);
                         });
}

APIFuture KVAPI::requestUpload(const QString &type, const QMap<QString, QString> &paths)
{
    return passTokenGate([this, type, paths] { return requestUpload(type, paths); },
                         [this, type, paths] { return sendUpload(type, paths); });
}

APIFuture KVAPI::sendUpload(const QString &type, const QMap<QString, QString> &paths)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        auto *file = new QFile(it.value());
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            delete multipart; // closes and deletes the files already added
            return QtFuture::makeExceptionalFuture<QJsonObject>(
                TextException(tr("Не удалось открыть файл для отправки: %1").arg(it.value()), QString()));
        }
        file->setParent(multipart);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                           .arg(it.key(), QFileInfo(it.value()).fileName()));
        part.setBodyDevice(file);
        multipart->append(part);
    }

    const State s = state();
    const QNetworkRequest request = newRequest(s, buildUrl(QStringLiteral("/v1/uploads/") + type), Bearer);
    const UploadCleanup cleanup{multipart};
    auto sent = transmit(s, request, [multipart](const QNetworkRequest &r, bool ssl) {
        return AsyncHttpRequest::post(r, multipart, ssl, DefaultTimeoutMs);
    });
    auto handler = [cleanup](QNetworkReply *reply) {
        ReplyData data = takeReply(reply);
        cleanup();
        return decodeReply(std::move(data), [](const ReplyData &data, const Decoded &d) {
            return replyObject(data, d, 1, Body::Unread);
        });
    };
    return guardedChain(sent, handler, Reporting::Counted, cleanup);
}

APIFuture KVAPI::requestGet(const QString &endPoint)
{
    return passTokenGate([this, endPoint] { return requestGet(endPoint); },
                         [this, endPoint] { return sendRest(QByteArrayLiteral("GET"), endPoint, {}); });
}

APIFuture KVAPI::requestCreate(const QJsonObject &body, const QString &endPoint)
{
    return passTokenGate([this, body, endPoint] { return requestCreate(body, endPoint); },
                         [this, body, endPoint] { return sendRest(QByteArrayLiteral("POST"), endPoint, body); });
}

APIFuture KVAPI::requestPatch(const QJsonObject &body, const QString &endPoint)
{
    return passTokenGate([this, body, endPoint] { return requestPatch(body, endPoint); },
                         [this, body, endPoint] { return sendRest(QByteArrayLiteral("PATCH"), endPoint, body); });
}

APIFuture KVAPI::requestDelete(const QString &endPoint)
{
    return passTokenGate([this, endPoint] { return requestDelete(endPoint); },
                         [this, endPoint] { return sendRest(QByteArrayLiteral("DELETE"), endPoint, {}); });
}

APIFuture KVAPI::sendRest(const QByteArray &verb, const QString &endPoint, const QJsonObject &body)
{
    const State s = state();
    const QNetworkRequest request = newRequest(s, buildUrl(QStringLiteral("/v1") + endPoint),
                                               Http2Off | ContentType | Bearer);
    const QByteArray payload = compact(QJsonDocument(body));
    auto sent = transmit(s, request, [&](const QNetworkRequest &r, bool ssl) {
        if (verb == "GET")
            return AsyncHttpRequest::get(r, false); // reads never ignore certificate errors
        if (verb == "PATCH")
            return AsyncHttpRequest::patch(r, payload, ssl, s.restTimeoutMs);
        if (verb == "DELETE")
            return AsyncHttpRequest::deleteResource(r, ssl, s.restTimeoutMs);
        return AsyncHttpRequest::post(r, payload, ssl, s.restTimeoutMs);
    });
    // A create, a change or a removal is about its record: a path that drops
    // it says nothing of the link, which its caller tests with requestLinkCheck.
    return guardedChain(sent, &readReply, verb == "GET" ? Reporting::Counted : Reporting::RejectionOnly);
}

APIFuture KVAPI::requestClientOrders(int page, const QString &clientUuid)
{
    return passTokenGate(
        [this, page, clientUuid] { return requestClientOrders(page, clientUuid); },
        [this, page, clientUuid] {
            // The uuid is percent-encoded so that it stays one query value.
            const QString path =
                QStringLiteral("/orders?sort=-created_at&is_deleted=false&expand=table.hall,createdBy.userGeneral,"
                               "shift,table, table.hall,discount,typePayment,receipts,receipts.receiptItems,"
                               "receipts.receiptPayments,receipts.recipeItems,receipts.discount,"
                               "receipts.receiptPayments.paymentType,receipts.legalEntity,"
                               "receipts.receiptItems.menu,receipts.receiptItems.menu.nomenclature."
                               "measurementUnit&page=%1&client_uuid=%2")
                    .arg(page)
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(clientUuid)));
            const State s = state();
            const QNetworkRequest request =
                newRequest(s, buildUrl(QStringLiteral("/v1") + path), Http2Off | ContentType | Bearer);
            auto sent = transmit(s, request, [](const QNetworkRequest &r, bool) {
                return AsyncHttpRequest::get(r, false);
            });
            return guardedChain(sent,
                                [](QNetworkReply *reply) {
                                    return readReply(reply).then([](const QJsonObject &object) {
                                        return QJsonObject{
                                            {QStringLiteral("orders"),
                                             object.value(QLatin1String("items")).toArray()},
                                            {QStringLiteral("pagesCount"),
                                             object.value(QLatin1String("_meta"))
                                                 .toObject()
                                                 .value(QLatin1String("pageCount"))
                                                 .toInt()},
                                        };
                                    });
                                },
                                Reporting::Counted);
        });
}
