#include "archivedownloader.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
constexpr qint64 ReadBufferBytes = 1 << 20;
} // namespace

ArchiveDownloader::ArchiveDownloader(int stallMs) : m_stallMs(stallMs) {}

ArchiveDownloader::Outcome ArchiveDownloader::fetch(const QUrl &url, QIODevice *sink, QCryptographicHash *hash,
                                                    qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = m_manager.get(request);
    // Back-pressure: the network stops reading while this much waits for us,
    // so a large archive never gathers in memory.
    reply->setReadBufferSize(ReadBufferBytes);

    Outcome outcome = Outcome::Done;
    qint64 received = 0;
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(m_stallMs);

    const auto stop = [&](Outcome failure) {
        outcome = failure;
        reply->abort();
    };
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] { stop(Outcome::NetworkFailure); });
    const auto consume = [&] {
        if (outcome != Outcome::Done)
            return;
        // Only the final reply's body is ours; a redirect's own body is not.
        const QByteArray chunk = reply->readAll();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        received += chunk.size();
        if (received > maxBytes)
            return stop(Outcome::TooLarge);
        if (sink->write(chunk) != chunk.size())
            return stop(Outcome::CannotWrite);
        if (hash)
            hash->addData(chunk);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        stall.start();
        consume();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start();
    if (!reply->isFinished())
        loop.exec();
    consume();

    if (outcome == Outcome::Done
        && (reply->error() != QNetworkReply::NoError
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200))
        outcome = Outcome::NetworkFailure;
    delete reply;
    return outcome;
}
