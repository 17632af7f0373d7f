#pragma once

#include <QNetworkAccessManager>

class QCryptographicHash;
class QIODevice;
class QUrl;

// Fetches update files on the thread it lives on, one transfer at a time, with
// a network access manager of its own and a local event loop per transfer (it
// runs inside the update task on a pool thread, never on the main thread).
// Redirects stay on the same origin; a transfer that brings no byte for the
// stall time-out fails.
class ArchiveDownloader
{
public:
    enum class Outcome { Done, NetworkFailure, CannotWrite, TooLarge };

    static constexpr int DefaultStallMs = 30000;

    explicit ArchiveDownloader(int stallMs = DefaultStallMs);

    // Streams the body of `url` into `sink` chunk by chunk, feeding `hash` when
    // given. Done only for a whole 200 reply of at most `maxBytes`.
    Outcome fetch(const QUrl &url, QIODevice *sink, QCryptographicHash *hash, qint64 maxBytes);

private:
    QNetworkAccessManager m_manager;
    int m_stallMs;
};
