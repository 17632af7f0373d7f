#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>

// Inflates one gzip stream handed over in pieces as they arrive, in bounded
// steps: the bytes a piece completes are handed on ChunkBytes at a time as
// they are inflated, so neither the stream nor what one small piece inflates
// to (a gzip bomb) is ever held whole. Bytes past the end of the stream are
// ignored. Not thread-safe; one stream per object.
class GzipInflater
{
public:
    // The most bytes handed on at a time.
    static constexpr qsizetype ChunkBytes = 64 * 1024;
    // Takes the next inflated bytes; false to stop the stream.
    using Take = std::function<bool(QByteArrayView bytes)>;

    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Hands the bytes that `piece` completes (possibly none) to `take`; false
    // once the stream is found damaged or not gzip at all, or `take` stopped
    // it, and from then on.
    bool inflate(const QByteArray &piece, const Take &take);
    // Whether the stream's end marker has arrived.
    bool finished() const { return m_finished; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_failed = false;
    bool m_finished = false;
};
