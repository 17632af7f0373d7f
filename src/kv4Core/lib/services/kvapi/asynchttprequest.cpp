#include "asynchttprequest.h"

#include "networkexception.h"
#include "shared/threadconnectionregistry.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace {

using Issue = std::function<QNetworkReply *(QNetworkAccessManager *)>;

struct Pending
{
    QPromise<QNetworkReply *> promise;
    std::atomic<bool> completed{false};
};

// Ends the request with `failure` unless it has already completed.
void fail(const std::shared_ptr<Pending> &pending, QNetworkReply *reply, const NetworkException &failure)
{
    if (pending->completed.exchange(true))
        return;
    reply->abort(); // its finished() now finds the request completed
    // Nobody else will ever hold this reply: release it here.
    reply->deleteLater();
    pending->promise.setException(failure);
    pending->promise.finish();
}

// Aborts the reply as soon as its announced or received body passes maxBytes.
void limitReplySize(const std::shared_ptr<Pending> &pending, QNetworkReply *reply, qint64 maxBytes)
{
    const auto tooLarge = [pending, reply] {
        fail(pending, reply, NetworkException(NetworkException::ReplyTooLargeError, 1, {}));
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, tooLarge] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > maxBytes)
            tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [maxBytes, tooLarge](qint64 received, qint64) {
        if (received > maxBytes)
            tooLarge();
    });
}

void onFinished(const std::shared_ptr<Pending> &pending, QNetworkReply *reply)
{
    if (pending->completed.exchange(true))
        return;
    if (pending->promise.isCanceled()) {
        // The consumer gave up on this request; the reply would go to no one.
        reply->deleteLater();
        pending->promise.finish();
        return;
    }
    pending->promise.addResult(reply);
    pending->promise.finish();
}

// Runs on the main thread, at a later pass of its event loop.
void issue(const std::shared_ptr<Pending> &pending, const Issue &call, bool ignoreSslErrors, int timeoutMs)
{
    pending->promise.start();
    QNetworkReply *reply = call(sharedNetworkAccessManager());
    if (ignoreSslErrors)
        reply->ignoreSslErrors();
    const QVariant maxBytes = reply->request().attribute(AsyncHttpRequest::MaxReplyBytesAttribute);
    if (maxBytes.isValid())
        limitReplySize(pending, reply, maxBytes.toLongLong());
    QTimer::singleShot(timeoutMs, reply, [pending, reply] {
        fail(pending, reply, NetworkException(QNetworkReply::TimeoutError, 1, {}));
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [pending, reply] { onFinished(pending, reply); });
}

QFuture<QNetworkReply *> send(Issue call, bool ignoreSslErrors, int timeoutMs)
{
    auto pending = std::make_shared<Pending>();
    QFuture<QNetworkReply *> future = pending->promise.future();
    // Posted even on the main thread, so the caller can attach continuations
    // before anything can complete. If the application object goes away first,
    // the last holder drops the promise unfinished and the future ends cancelled.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending, call = std::move(call), ignoreSslErrors, timeoutMs] {
            issue(pending, call, ignoreSslErrors, timeoutMs);
        },
        Qt::QueuedConnection);
    return future;
}

} // namespace

void AsyncHttpRequest::abortAll()
{
    QNetworkAccessManager *nam = sharedNetworkAccessManager();
    for (QNetworkReply *reply : nam->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        if (reply->isRunning())
            reply->abort();
}

QFuture<QNetworkReply *> AsyncHttpRequest::get(const QNetworkRequest &request, bool ignoreSslErrors)
{
    return send([request](QNetworkAccessManager *nam) { return nam->get(request); }, ignoreSslErrors,
                GetTimeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpRequest::post(const QNetworkRequest &request, const QByteArray &body,
                                                bool ignoreSslErrors, int timeoutMs)
{
    return send([request, body](QNetworkAccessManager *nam) { return nam->post(request, body); },
                ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpRequest::post(const QNetworkRequest &request, QHttpMultiPart *multipart,
                                                bool ignoreSslErrors, int timeoutMs)
{
    return send([request, multipart](QNetworkAccessManager *nam) { return nam->post(request, multipart); },
                ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpRequest::put(const QNetworkRequest &request, const QByteArray &body,
                                               bool ignoreSslErrors, int timeoutMs)
{
    return send([request, body](QNetworkAccessManager *nam) { return nam->put(request, body); },
                ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpRequest::patch(const QNetworkRequest &request, const QByteArray &body,
                                                 bool ignoreSslErrors, int timeoutMs)
{
    return send(
        [request, body](QNetworkAccessManager *nam) {
            return nam->sendCustomRequest(request, QByteArrayLiteral("PATCH"), body);
        },
        ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpRequest::deleteResource(const QNetworkRequest &request, bool ignoreSslErrors,
                                                          int timeoutMs)
{
    return send([request](QNetworkAccessManager *nam) { return nam->deleteResource(request); },
                ignoreSslErrors, timeoutMs);
}
