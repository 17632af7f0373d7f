#include "kvapi.h"

#include "asynchttprequest.h"
#include "kvapiexception.h"
#include "shared/kktlogsarchive/gzip.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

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
    int httpStatus = 0;
};

ReplyData takeReply(QNetworkReply *reply)
{
    ReplyData data;
    data.body = reply->readAll();
    data.encoding = reply->rawHeader("Content-Encoding");
    data.error = reply->error();
    data.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return data;
}

QJsonObject parseObject(const QByteArray &body, bool *ok = nullptr)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (ok)
        *ok = error.error == QJsonParseError::NoError;
    return doc.object();
}

// The reply body as JSON after gunzip; throws the error reply as KVAPIException.
QJsonObject gzipJsonReply(QNetworkReply *reply)
{
    const ReplyData data = takeReply(reply);
    const QJsonObject object = parseObject(gzipDecompress(data.body));
    if (data.error != QNetworkReply::NoError)
        throw KVAPIException(data.error, object, 1);
    return object;
}

QJsonObject plainJsonReply(QNetworkReply *reply)
{
    const ReplyData data = takeReply(reply);
    const QJsonObject object = parseObject(data.body);
    if (data.error != QNetworkReply::NoError)
        throw KVAPIException(data.error, object, 1);
    return object;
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
    if (headers & AcceptGzip)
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

APIFuture KVAPI::guardedChain(QFuture<QNetworkReply *> sent, ReplyHandler handler, bool report,
                              std::function<void()> cleanup)
{
    return sent
        .then([handler = std::move(handler)](QNetworkReply *reply) {
            return QtFuture::makeReadyFuture(handler(reply));
        })
        .onFailed([api = QPointer<KVAPI>(this), report, cleanup = std::move(cleanup)](const NetworkException &e) {
            if (cleanup)
                cleanup();
            if (report && api)
                api->reportRequestError(e);
            return QtFuture::makeExceptionalFuture<QJsonObject>(e);
        })
        .unwrap();
}

void KVAPI::reportRequestError(const NetworkException &e)
{
    Q_EMIT errorRequest();
    const auto *apiError = dynamic_cast<const KVAPIException *>(&e);
    if (apiError && apiError->isAccessRejected())
        Q_EMIT accessRejected(apiError->code(), apiError->text(), apiError->description());
}

KVAPI::ReplyHandler KVAPI::tokenReplyHandler(bool withStatus)
{
    return [api = QPointer<KVAPI>(this), withStatus](QNetworkReply *reply) {
        const ReplyData data = takeReply(reply);
        const QJsonObject object = parseObject(data.body);
        if (data.error != QNetworkReply::NoError)
            throw KVAPIException(data.error, object, withStatus ? data.httpStatus : 1);
        if (api)
            api->storeToken(object);
        return object;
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
        .then(tokenReplyHandler(true));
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
        .then(&plainJsonReply);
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
        .then(tokenReplyHandler(false));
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
            Q_UNUSED(reply->error()) // any reply within the time-out is a ping
            const qint64 elapsed = timer->elapsed();
            reply->deleteLater();
            return QJsonObject{{QStringLiteral("ping"), elapsed}};
        });
}

// ---- requests behind the token gate ------------------------------------------

APIFuture KVAPI::requestSendLogs(const QJsonArray &logs)
{
    return passTokenGate([this, logs] { return requestSendLogs(logs); },
                         [this, logs] {
                             const State s = state();
                             QNetworkRequest request =
                                 newRequest(s, buildUrl(QStringLiteral("/v1/logs")),
                                            Http2Off | ContentType | Bearer | AcceptGzip);
                             QByteArray body = compact(QJsonDocument(logs));
                             compressRequestBody(request, body);
                             auto sent = transmit(s, request, [&body](const QNetworkRequest &r, bool ssl) {
                                 return AsyncHttpRequest::post(r, body, ssl, DefaultTimeoutMs);
                             });
                             return guardedChain(sent, &gzipJsonReply, false);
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

APIFuture KVAPI::sendSyncDB(const QJsonArray &rows, qlonglong update_at, const QStringList &tables, int timeout)
{
    const State s = state();
    QUrlQuery query;
    for (const QString &table : tables)
        query.addQueryItem(QStringLiteral("return_only[]"), table);
    query.addQueryItem(QStringLiteral("updated_after"), QString::number(update_at));
    QUrl url = buildUrl(QStringLiteral("/v2/sync-db"));
    url.setQuery(query);

    QNetworkRequest request = newRequest(s, url, Http2Off | ContentType | AcceptGzip | Bearer);
    QByteArray body = compact(QJsonDocument(rows));
    compressRequestBody(request, body);
    auto sent = transmit(s, request, [&body, timeout](const QNetworkRequest &r, bool ssl) {
        return AsyncHttpRequest::post(r, body, ssl, timeout);
    });

    auto handler = [api = QPointer<KVAPI>(this)](QNetworkReply *reply) {
        const ReplyData data = takeReply(reply);
        bool parsed = false;
        QJsonObject object;
        if (data.encoding == "gzip")
            object = parseObject(gzipDecompress(data.body), &parsed);
        else if (!data.encoding.isEmpty())
            throw NetworkException(NetworkException::UnknownContentEncodingError, 1, {});
        else
            object = parseObject(data.body, &parsed);
        if (data.error != QNetworkReply::NoError)
            throw KVAPIException(data.error, object, 1);
        if (!parsed)
            throw NetworkException(NetworkException::ReplyParseError, 1, {});
        if (api)
            Q_EMIT api->successRequest();
        return object;
    };
    return guardedChain(sent, handler, true);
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
                             return guardedChain(sent, &plainJsonReply, true);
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
        const ReplyData data = takeReply(reply);
        cleanup();
        const QJsonObject object = parseObject(data.body);
        if (data.error != QNetworkReply::NoError)
            throw KVAPIException(data.error, object, 1);
        return object;
    };
    return guardedChain(sent, handler, true, cleanup);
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
                                               Http2Off | ContentType | Bearer | AcceptGzip);
    const QByteArray payload = compact(QJsonDocument(body));
    auto sent = transmit(s, request, [&](const QNetworkRequest &r, bool ssl) {
        if (verb == "GET")
            return AsyncHttpRequest::get(r, false); // reads never ignore certificate errors
        if (verb == "PATCH")
            return AsyncHttpRequest::patch(r, payload, ssl, DefaultTimeoutMs);
        if (verb == "DELETE")
            return AsyncHttpRequest::deleteResource(r, ssl, DefaultTimeoutMs);
        return AsyncHttpRequest::post(r, payload, ssl, DefaultTimeoutMs);
    });
    return guardedChain(sent, &gzipJsonReply, true);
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
                newRequest(s, buildUrl(QStringLiteral("/v1") + path), Http2Off | ContentType | Bearer | AcceptGzip);
            auto sent = transmit(s, request, [](const QNetworkRequest &r, bool) {
                return AsyncHttpRequest::get(r, false);
            });
            return guardedChain(sent,
                                [](QNetworkReply *reply) {
                                    const QJsonObject object = gzipJsonReply(reply);
                                    return QJsonObject{
                                        {QStringLiteral("orders"), object.value(QLatin1String("items")).toArray()},
                                        {QStringLiteral("pagesCount"),
                                         object.value(QLatin1String("_meta"))
                                             .toObject()
                                             .value(QLatin1String("pageCount"))
                                             .toInt()},
                                    };
                                },
                                true);
        });
}
