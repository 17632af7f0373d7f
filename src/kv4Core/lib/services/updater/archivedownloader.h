#pragma once

#include <QNetworkAccessManager>

#include <atomic>

class QByteArray;
class QIODevice;
class QString;
class QUrl;

// Fetches update files on the thread it lives on, one transfer at a time, with
// a network access manager of its own and a local event loop per transfer (it
// runs inside the update task on a pool thread, never on the main thread).
// Redirects stay on the same origin; a transfer that brings no byte for the
// stall time-out fails. Once the stop flag it was given is set (from any
// thread), the transfer under way is aborted within StopPollMs and no other
// starts: the outcome is Stopped.
class ArchiveDownloader
{
public:
    enum class Outcome { Done, NetworkFailure, CannotWrite, TooLarge, Stopped };

    static constexpr int DefaultStallMs = 30000;
    static constexpr int StopPollMs = 50;

    explicit ArchiveDownloader(int stallMs = DefaultStallMs, const std::atomic_bool *stop = nullptr);

    // Streams the body of `url` into `sink` chunk by chunk. Done only for a
    // whole 200 reply of at most `maxBytes`.
    Outcome fetch(const QUrl &url, QIODevice *sink, qint64 maxBytes);
    // Fetches the body of `url` into the file `path`, and gives in `sha1` the
    // lower-case hexadecimal SHA-1 of what the file holds: each chunk is read
    // back from the file after it was written. Done only when the whole body
    // is in the file and handed to the disk (written, synced and closed
    // without an error, its size the size read back); on any other outcome no
    // file of that name is left. A file that cannot be created, written, read
    // back, synced or closed is CannotWrite.
    Outcome store(const QUrl &url, const QString &path, qint64 maxBytes, QByteArray *sha1);

private:
    bool stopped() const { return m_stop && m_stop->load(); }

    QNetworkAccessManager m_manager;
    int m_stallMs;
    const std::atomic_bool *m_stop;
};
