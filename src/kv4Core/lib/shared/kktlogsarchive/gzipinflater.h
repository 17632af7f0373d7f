#pragma once

#include <QByteArray>

#include <memory>

// Inflates one gzip stream handed over in pieces as they arrive: each piece
// gives the bytes it completes, so the whole stream is never held. Bytes past
// the end of the stream are ignored. Not thread-safe; one stream per object.
class GzipInflater
{
public:
    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // The bytes that `piece` completes (possibly none); false once the stream
    // is found damaged or not gzip at all, and from then on.
    bool inflate(const QByteArray &piece, QByteArray *out);
    // Whether the stream's end marker has arrived.
    bool finished() const { return m_finished; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_failed = false;
    bool m_finished = false;
};
