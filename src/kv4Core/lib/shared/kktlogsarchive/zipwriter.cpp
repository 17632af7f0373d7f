#include "zipwriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

#include <zlib.h>

namespace {

constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr quint32 CentralHeaderSignature = 0x02014b50;
constexpr quint32 EndOfDirectorySignature = 0x06054b50;
constexpr quint16 VersionNeeded = 20;   // deflate
// Made on a Unix host: readers then take the names as they are instead of
// translating them from a DOS code page; the files are plain, mode 0644.
constexpr quint16 VersionMadeBy = (3 << 8) | 20;
constexpr quint32 RegularFileAttributes = 0100644u << 16;
constexpr quint16 Utf8Names = 0x0800;   // general purpose flag: names are UTF-8
constexpr quint16 Deflated = 8;
constexpr qint64 ClassicLimit = 0xffffffffLL;
constexpr int MaxEntries = 0xffff;
constexpr int ReadChunk = 64 * 1024;
constexpr int RawDeflateBits = -15;     // deflate without zlib or gzip wrapper

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

ZipWriter::ZipWriter(QIODevice *out) : m_out(out) {}

bool ZipWriter::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool ZipWriter::write(const QByteArray &bytes)
{
    if (m_out->write(bytes) != bytes.size())
        return fail(m_out->errorString());
    return true;
}

void ZipWriter::dosStamp(const QDateTime &at, Entry *entry)
{
    const QDateTime local = at.toLocalTime();
    const QDate date = local.date().year() < 1980 ? QDate(1980, 1, 1) : local.date();
    const QTime time = local.date().year() < 1980 ? QTime(0, 0) : local.time();
    entry->dosTime = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    entry->dosDate = quint16(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
}

// The fields the local and the central header share, from "version needed" to the name's length.
void ZipWriter::putShared(QByteArray &out, const Entry &entry)
{
    put16(out, VersionNeeded);
    put16(out, Utf8Names);
    put16(out, Deflated);
    put16(out, entry.dosTime);
    put16(out, entry.dosDate);
    put32(out, entry.crc);
    put32(out, entry.compressedSize);
    put32(out, entry.size);
    put16(out, quint16(entry.name.size()));
}

QByteArray ZipWriter::localHeader(const Entry &entry)
{
    QByteArray header;
    put32(header, LocalHeaderSignature);
    putShared(header, entry);
    put16(header, 0); // no extra field
    header.append(entry.name);
    return header;
}

bool ZipWriter::isPlainRelativeName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false; // a drive
    const QStringList parts = name.split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

bool ZipWriter::addFile(const QString &name, const QString &path)
{
    if (!isPlainRelativeName(name))
        return fail(QStringLiteral("not a plain relative name: ") + name);
    if (m_entries.size() >= MaxEntries)
        return fail(QStringLiteral("too many files for one archive"));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());

    Entry entry;
    entry.name = name.toUtf8();
    if (entry.name.size() > 0xffff)
        return fail(QStringLiteral("file name too long"));
    dosStamp(QFileInfo(in).lastModified(), &entry);
    const qint64 offset = m_out->pos();
    if (offset > ClassicLimit)
        return fail(QStringLiteral("archive too large"));
    entry.offset = quint32(offset);

    // The header goes first with blank sums and is written again once they are known.
    if (!write(localHeader(entry)) || !deflateFile(&in, &entry))
        return false;
    const qint64 end = m_out->pos();
    if (!m_out->seek(offset) || !write(localHeader(entry)) || !m_out->seek(end))
        return fail(m_out->errorString());
    m_entries.append(entry);
    return true;
}

bool ZipWriter::deflateFile(QIODevice *in, Entry *entry)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, RawDeflateBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(QStringLiteral("deflate unavailable"));

    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 size = 0;
    qint64 packed = 0;
    QByteArray input(ReadChunk, Qt::Uninitialized);
    QByteArray output(ReadChunk, Qt::Uninitialized);
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        const qint64 read = in->read(input.data(), ReadChunk);
        if (read < 0) {
            ok = fail(in->errorString());
            break;
        }
        flush = read == 0 ? Z_FINISH : Z_NO_FLUSH;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(input.constData()), uInt(read));
        size += read;
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = uInt(read);
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(output.data());
            stream.avail_out = uInt(output.size());
            status = deflate(&stream, flush);
            const qint64 produced = output.size() - qint64(stream.avail_out);
            packed += produced;
            if (status == Z_STREAM_ERROR) {
                ok = fail(QStringLiteral("deflate failed"));
                break;
            }
            if (!write(output.left(produced))) {
                ok = false;
                break;
            }
        } while (stream.avail_out == 0);
        if (ok && (size > ClassicLimit || packed > ClassicLimit))
            ok = fail(QStringLiteral("file too large for the archive"));
    }
    deflateEnd(&stream);
    if (!ok)
        return false;
    entry->crc = quint32(crc);
    entry->size = quint32(size);
    entry->compressedSize = quint32(packed);
    return true;
}

bool ZipWriter::finish()
{
    const qint64 directoryOffset = m_out->pos();
    QByteArray directory;
    for (const Entry &entry : std::as_const(m_entries)) {
        put32(directory, CentralHeaderSignature);
        put16(directory, VersionMadeBy);
        putShared(directory, entry);
        put16(directory, 0); // extra field
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, RegularFileAttributes);
        put32(directory, entry.offset);
        directory.append(entry.name);
    }
    if (directoryOffset + directory.size() > ClassicLimit)
        return fail(QStringLiteral("archive too large"));
    QByteArray end;
    put32(end, EndOfDirectorySignature);
    put16(end, 0); // this disk
    put16(end, 0); // disk of the directory
    put16(end, quint16(m_entries.size()));
    put16(end, quint16(m_entries.size()));
    put32(end, quint32(directory.size()));
    put32(end, quint32(directoryOffset));
    put16(end, 0); // comment
    return write(directory) && write(end);
}
