#include "gzipinflater.h"

#include <zlib.h>

namespace {

constexpr int InflaterWindowBits = 15 + 16; // deflate window, gzip wrapper only

} // namespace

struct GzipInflater::Stream
{
    z_stream z{};
    bool open = false;
};

GzipInflater::GzipInflater() : m_stream(std::make_unique<Stream>())
{
    m_stream->open = inflateInit2(&m_stream->z, InflaterWindowBits) == Z_OK;
    m_failed = !m_stream->open;
}

GzipInflater::~GzipInflater()
{
    if (m_stream->open)
        inflateEnd(&m_stream->z);
}

bool GzipInflater::inflate(const QByteArray &piece, const Take &take)
{
    if (m_failed)
        return false;
    if (m_finished || piece.isEmpty())
        return true;
    z_stream &z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
    z.avail_in = uInt(piece.size());
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    // Until the piece is taken and the inflater has no output left to give.
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(chunk.data());
        z.avail_out = uInt(ChunkBytes);
        const int status = ::inflate(&z, Z_NO_FLUSH);
        const qsizetype produced = ChunkBytes - qsizetype(z.avail_out);
        if (produced > 0 && !take(QByteArrayView(chunk.constData(), produced))) {
            m_failed = true;
            return false;
        }
        if (status == Z_STREAM_END) {
            m_finished = true;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            m_failed = true;
            return false;
        }
        // No progress possible (Z_BUF_ERROR), or the input taken with room to spare: the rest comes with the next piece.
        if (status == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    z.next_in = nullptr;
    z.avail_in = 0;
    return true;
}
