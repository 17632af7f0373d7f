#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>

#include <cstddef>
#include <functional>

class QHttpMultiPart;
class QNetworkReply;

// Sends every HTTP request of the process. Callable from any thread: the
// request is always issued on the main thread through the one shared network
// access manager, and the returned future completes there with the finished
// reply (whatever its error; the consumer owns it and deleteLater()s it) or
// fails with a time-out NetworkException. The time-out counts from the issue
// and does not move however slowly or long the reply arrives.
class AsyncHttpRequest
{
public:
    static constexpr int GetTimeoutMs = 30000;

    // A request attribute holding a byte count (qint64). A reply that announces
    // a longer body, or whose body grows past it, is aborted at once and the
    // future fails with NetworkException ReplyTooLargeError. Without it the
    // reply may be as long as it likes.
    static constexpr QNetworkRequest::Attribute MaxReplyBytesAttribute =
        QNetworkRequest::Attribute(QNetworkRequest::User + 1);

    // Called on the main thread each time more of the reply has arrived, so
    // that the caller can read the body as it comes; what it leaves unread
    // stays in the reply.
    using BodyReader = std::function<void(QNetworkReply *)>;

    static QFuture<QNetworkReply *> get(const QNetworkRequest &request, bool ignoreSslErrors);
    static QFuture<QNetworkReply *> post(const QNetworkRequest &request, const QByteArray &body,
                                         bool ignoreSslErrors, int timeoutMs);
    static QFuture<QNetworkReply *> post(const QNetworkRequest &request, const QByteArray &body,
                                         bool ignoreSslErrors, int timeoutMs, BodyReader reader);
    // The multipart is not owned: the caller keeps it alive until the future completes.
    static QFuture<QNetworkReply *> post(const QNetworkRequest &request, QHttpMultiPart *multipart,
                                         bool ignoreSslErrors, int timeoutMs);
    // Keeps post(request, {}, ...) from silently choosing the multipart form.
    static QFuture<QNetworkReply *> post(const QNetworkRequest &, std::nullptr_t, bool, int) = delete;
    static QFuture<QNetworkReply *> put(const QNetworkRequest &request, const QByteArray &body,
                                        bool ignoreSslErrors, int timeoutMs);
    static QFuture<QNetworkReply *> patch(const QNetworkRequest &request, const QByteArray &body,
                                          bool ignoreSslErrors, int timeoutMs);
    static QFuture<QNetworkReply *> deleteResource(const QNetworkRequest &request, bool ignoreSslErrors,
                                                   int timeoutMs);

    // Ends every request not yet completed, so that each future completes now,
    // while those who wait for it still exist, rather than when the process
    // tears its event loop down: an issued request with its aborted reply
    // (OperationCanceledError), one still waiting for its turn with that
    // NetworkException, and it is never issued. Requests made afterwards go out
    // as usual. Returns how many it ended. Main thread only.
    static int abortAll();
    // How many requests have not completed yet (issued or waiting to be).
    static int openCount();
};
