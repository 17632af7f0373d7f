#include "gzipbomb.h"

#include <zlib.h>

namespace {

constexpr qsizetype BlockBytes = 1024 * 1024;

// Deflates `input` into `out` with `flush`; the stream stays open.
void deflateInto(z_stream &z, const QByteArray &input, int flush, QByteArray *out)
{
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    z.avail_in = uInt(input.size());
    char chunk[16384];
    do {
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        deflate(&z, flush);
        out->append(chunk, qsizetype(sizeof chunk - z.avail_out));
    } while (z.avail_out == 0 || z.avail_in > 0);
}

} // namespace

QByteArray GzipBomb::make(const QByteArray &head, const QByteArray &filler, qint64 fillerBytes,
                          const QByteArray &tail, bool finished)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray block;
    while (block.size() < BlockBytes)
        block += filler;
    block.truncate(BlockBytes - BlockBytes % filler.size());
    QByteArray out;
    // After a full flush nothing of what came before is referred to: the
    // same input then deflates to the same bytes, which are repeated. A
    // finished stream is deflated whole instead, for its trailer's checksum.
    deflateInto(z, head, finished ? Z_NO_FLUSH : Z_FULL_FLUSH, &out);
    QByteArray repeated;
    for (qint64 made = 0; made + block.size() <= fillerBytes; made += block.size()) {
        if (!finished && made >= 2 * block.size()) {
            out += repeated;
            continue;
        }
        QByteArray deflated;
        deflateInto(z, block, finished ? Z_NO_FLUSH : Z_FULL_FLUSH, &deflated);
        if (!finished && !repeated.isEmpty() && deflated != repeated) {
            deflateEnd(&z);
            return {};
        }
        repeated = deflated;
        out += deflated;
    }
    QByteArray rest;
    const qint64 whole = fillerBytes - fillerBytes % block.size();
    deflateInto(z, filler.repeated((fillerBytes - whole) / filler.size()) + tail, finished ? Z_FINISH : Z_FULL_FLUSH,
                &rest);
    deflateEnd(&z);
    return out + rest;
}
