#include "asynchttprequest.h"

#include "networkexception.h"
#include "shared/threadconnectionregistry.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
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

struct Pending;

// Every request not yet completed, issued or still waiting for its turn, so
// that a quit can end them all.
struct Registry
{
    QMutex lock;
    QHash<Pending *, std::weak_ptr<Pending>> open;
};

Registry &registry()
{
    static Registry requests;
    return requests;
}

struct Pending
{
    QPromise<QNetworkReply *> promise;
    std::atomic<bool> completed{false};
    // Set on the main thread when the request is issued.
    QPointer<QNetworkReply> reply;

    ~Pending()
    {
        Registry &requests = registry();
        const QMutexLocker lock(&requests.lock);
        requests.open.remove(this);
    }
};

std::shared_ptr<Pending> newPending()
{
    auto pending = std::make_shared<Pending>();
    Registry &requests = registry();
    const QMutexLocker lock(&requests.lock);
    requests.open.insert(pending.get(), pending);
    return pending;
}

QList<std::shared_ptr<Pending>> openRequests()
{
    Registry &requests = registry();
    const QMutexLocker lock(&requests.lock);
    QList<std::shared_ptr<Pending>> open;
    for (const std::weak_ptr<Pending> &held : std::as_const(requests.open)) {
        if (std::shared_ptr<Pending> pending = held.lock(); pending && !pending->completed.load())
            open << pending;
    }
    return open;
}

NetworkException cancelled()
{
    return NetworkException(QNetworkReply::OperationCanceledError, 1, {});
}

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
void issue(const std::shared_ptr<Pending> &pending, const Issue &call, bool ignoreSslErrors, int timeoutMs,
           const AsyncHttpRequest::BodyReader &reader)
{
    if (pending->completed.load())
        return; // ended before its turn came (a quit)
    pending->promise.start();
    QNetworkReply *reply = call(sharedNetworkAccessManager());
    pending->reply = reply;
    if (ignoreSslErrors)
        reply->ignoreSslErrors();
    const QVariant maxBytes = reply->request().attribute(AsyncHttpRequest::MaxReplyBytesAttribute);
    if (maxBytes.isValid())
        limitReplySize(pending, reply, maxBytes.toLongLong());
    QTimer::singleShot(timeoutMs, reply, [pending, reply] {
        fail(pending, reply, NetworkException(QNetworkReply::TimeoutError, 1, {}));
    });
    if (reader)
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reader, reply] { reader(reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [pending, reply] { onFinished(pending, reply); });
}

QFuture<QNetworkReply *> send(Issue call, bool ignoreSslErrors, int timeoutMs,
                               AsyncHttpRequest::BodyReader reader = {})
{
    // What nobody ended before the application object goes is ended as it
    // starts going, while the network access manager still exists.
    static const bool endedAtExit = [] {
        qAddPostRoutine([] { AsyncHttpRequest::abortAll(); });
        return true;
    }();
    Q_UNUSED(endedAtExit);
    const std::shared_ptr<Pending> pending = newPending();
    QFuture<QNetworkReply *> future = pending->promise.future();
    // Posted even on the main thread, so the caller can attach continuations
    // before anything can complete. If the application object goes away first,
    // the last holder drops the promise unfinished and the future ends cancelled.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending, call = std::move(call), ignoreSslErrors, timeoutMs, reader = std::move(reader)] {
            issue(pending, call, ignoreSslErrors, timeoutMs, reader);
        },
        Qt::QueuedConnection);
    return future;
}

} // namespace

int AsyncHttpRequest::abortAll()
{
    const QList<std::shared_ptr<Pending>> open = openRequests();
    for (const std::shared_ptr<Pending> &pending : open) {
        // An issued request's finished() hands the consumer the aborted reply.
        if (pending->reply)
            pending->reply->abort();
        if (pending->reply)
            fail(pending, pending->reply, cancelled()); // a reply that had stopped running
        else if (!pending->completed.exchange(true)) {
            pending->promise.start();
            pending->promise.setException(cancelled());
            pending->promise.finish();
        }
    }
    return int(open.size());
}

int AsyncHttpRequest::openCount()
{
    return int(openRequests().size());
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

QFuture<QNetworkReply *> AsyncHttpRequest::post(const QNetworkRequest &request, const QByteArray &body,
                                                bool ignoreSslErrors, int timeoutMs, BodyReader reader)
{
    return send([request, body](QNetworkAccessManager *nam) { return nam->post(request, body); },
                ignoreSslErrors, timeoutMs, std::move(reader));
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
