#include "archivedownloader.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr qint64 ReadBufferBytes = 1 << 20;

// Hands what was written to the disk and gives the file its name; false when
// any step fails (a full disk may only tell at the flush, the sync or the close).
bool commitToDisk(QSaveFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    if (::_commit(file.handle()) != 0)
        return false;
#else
    if (::fsync(file.handle()) != 0)
        return false;
#endif
    return file.commit();
}

} // namespace

ArchiveDownloader::ArchiveDownloader(int stallMs) : m_stallMs(stallMs) {}

ArchiveDownloader::Outcome ArchiveDownloader::fetch(const QUrl &url, QIODevice *sink, qint64 maxBytes)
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

ArchiveDownloader::Outcome ArchiveDownloader::store(const QUrl &url, const QString &path, qint64 maxBytes)
{
    // Written under a name of its own and renamed only once whole: a cut or
    // failed transfer leaves nothing that could pass for the archive.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Outcome::CannotWrite;
    const Outcome fetched = fetch(url, &file, maxBytes);
    if (fetched != Outcome::Done)
        return fetched;
    return commitToDisk(file) ? Outcome::Done : Outcome::CannotWrite;
}
