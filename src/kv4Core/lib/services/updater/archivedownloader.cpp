#include "archivedownloader.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr qint64 ReadBufferBytes = 1 << 20;

// The file a transfer is written to: every chunk goes to the file and is read
// back from it at once (the file is unbuffered, so the bytes come from the
// file, not from a buffer of ours), and the digest is fed with what was read.
class ReadBackFile : public QIODevice
{
public:
    ReadBackFile(QFile *file, QCryptographicHash *hash) : m_file(file), m_hash(hash) { open(WriteOnly); }

    qint64 readBack() const { return m_readBack; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_file->write(data, size) != size || !m_file->seek(m_file->pos() - size))
            return -1;
        m_chunk.resize(size);
        if (m_file->read(m_chunk.data(), size) != size)
            return -1;
        m_hash->addData(m_chunk);
        m_readBack += size;
        return size;
    }

private:
    QFile *m_file;
    QCryptographicHash *m_hash;
    QByteArray m_chunk;
    qint64 m_readBack = 0;
};

// Hands what was written to the disk and closes the file; false when any step
// fails (a full disk may only tell at the sync or the close).
bool syncAndClose(QFile &file)
{
#ifdef Q_OS_WIN
    const bool synced = ::_commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    file.close();
    return synced && file.error() == QFileDevice::NoError;
}

} // namespace

ArchiveDownloader::ArchiveDownloader(int stallMs, const std::atomic_bool *stop) : m_stallMs(stallMs), m_stop(stop) {}

ArchiveDownloader::Outcome ArchiveDownloader::fetch(const QUrl &url, QIODevice *sink, qint64 maxBytes)
{
    if (stopped())
        return Outcome::Stopped;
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
    // The flag is set on another thread: it is looked at here, on the transfer's.
    QTimer stopPoll;
    stopPoll.setInterval(StopPollMs);
    QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
        if (stopped() && outcome == Outcome::Done)
            stop(Outcome::Stopped);
    });
    if (m_stop)
        stopPoll.start();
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

ArchiveDownloader::Outcome ArchiveDownloader::store(const QUrl &url, const QString &path, qint64 maxBytes,
                                                    QByteArray *sha1)
{
    // Written under a name of its own and renamed only once whole: a cut or
    // failed transfer leaves nothing that could pass for the archive.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    auto removePart = qScopeGuard([&part] { QFile::remove(part); });
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return Outcome::CannotWrite;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    ReadBackFile sink(&file, &hash);
    const Outcome fetched = fetch(url, &sink, maxBytes);
    if (fetched != Outcome::Done)
        return fetched;
    if (!syncAndClose(file) || QFileInfo(part).size() != sink.readBack())
        return Outcome::CannotWrite;
    QFile::remove(path);
    if (!QFile::rename(part, path))
        return Outcome::CannotWrite;
    removePart.dismiss();
    *sha1 = hash.result().toHex();
    return Outcome::Done;
}
