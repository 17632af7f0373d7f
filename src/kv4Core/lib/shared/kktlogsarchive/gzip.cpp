#include "gzip.h"

#include <zlib.h>

#include <limits>

namespace {

constexpr int GzipWindowBits = 15 + 16; // deflate window, gzip wrapper only
constexpr int CompressChunk = 16384;
constexpr int DecompressChunk = 8192;

} // namespace

QByteArray gzipCompress(const QByteArray &data, int level)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};

    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());

    QByteArray out;
    char chunk[CompressChunk];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = CompressChunk;
        status = deflate(&stream, Z_FINISH);
        if (status == Z_STREAM_ERROR || status == Z_BUF_ERROR) {
            deflateEnd(&stream);
            return {};
        }
        out.append(chunk, CompressChunk - int(stream.avail_out));
    }
    deflateEnd(&stream);
    return out;
}

QByteArray gzipDecompress(const QByteArray &data)
{
    return gzipDecompress(data, std::numeric_limits<qsizetype>::max());
}

QByteArray gzipDecompress(const QByteArray &data, qsizetype maxBytes, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (data.size() <= 4)
        return {};

    z_stream stream{};
    if (inflateInit2(&stream, GzipWindowBits) != Z_OK)
        return {};

    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());

    QByteArray out;
    char chunk[DecompressChunk];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = DecompressChunk;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = DecompressChunk - qsizetype(stream.avail_out);
        if (produced > maxBytes - out.size()) {
            inflateEnd(&stream);
            if (tooLarge)
                *tooLarge = true;
            return {};
        }
        out.append(chunk, produced);
        if (status == Z_STREAM_END)
            break;
        // Anything else that is not progress: not gzip, damaged, or cut short.
        if (status != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) {
            inflateEnd(&stream);
            return {};
        }
    }
    inflateEnd(&stream);
    return out;
}
