/*
 * Turns the bytes gathered from one connection into whole requests. Each next() call parses from
 * the front of the buffer and removes bytes only when head and body are both complete, so an
 * unfinished request is parsed again from its start after more bytes are fed. An empty result can
 * mean either "not yet" or "broken", so the caller has to look at isBroken() too; once set, that
 * state is not cleared here.
 */
#include "httprequest.h"

#include "shared/kktlogsarchive/gzip.h"

#include <QUrl>

#include <cctype>

namespace {

constexpr qsizetype MaxHeaderBytes = 64 * 1024;
// The largest request body taken; the terminal's batches stay far below it.
constexpr qsizetype MaxBodyBytes = 256 * 1024 * 1024;

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Decodes against the unchanged buffer and writes *end only on success. On false, body may already
// hold some chunks; next() drops them with its local request and decodes again later. Example from
// 0: size line "4", data "Wiki", size line "0" and the closing empty line give a body of 4 bytes
// and an end of 14.
bool HttpRequestReader::readChunked(qsizetype from, QByteArray *body, qsizetype *end) const
{
    qsizetype pos = from;
    for (;;) {
        const qsizetype lineEnd = m_buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return false;
        bool ok = false;
        // Sizes are hexadecimal, and anything after a semicolon is ignored: "1a;x=1" means 26
        // bytes.
        const qsizetype size = m_buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return false;
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype trailerEnd = m_buffer.indexOf("\r\n", pos);
            if (trailerEnd < 0)
                return false;
            *end = trailerEnd + 2;
            return true;
        }
        // The extra 2 is the line break that closes the chunk's data; it must have arrived too,
        // since pos steps over it.
        if (m_buffer.size() < pos + size + 2)
            return false;
        body->append(m_buffer.mid(pos, size));
        pos += size + 2;
    }
}

std::optional<HttpRequest> HttpRequestReader::next()
{
    if (m_broken)
        return std::nullopt;
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Without a blank line the head is still growing; the limit keeps a peer that never ends
        // it from filling memory.
        m_broken = m_buffer.size() > MaxHeaderBytes;
        return std::nullopt;
    }

    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3) {
        m_broken = true;
        return std::nullopt;
    }
    HttpRequest request;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    qsizetype end = headEnd + 4;
    // Chunked coding wins over Content-Length, which is not even read in that case.
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        if (!readChunked(end, &request.rawBody, &end))
            return std::nullopt;
    } else {
        // Only a plain decimal count is a length: a negative, signed or
        // garbled one, or one past what the emulator takes, breaks the stream.
        const QByteArray declared = request.header("Content-Length");
        bool ok = declared.isEmpty();
        const qsizetype length = ok ? 0 : declared.toLongLong(&ok);
        if (!ok || !std::isdigit(static_cast<unsigned char>(declared.isEmpty() ? '0' : declared.front()))
            || length > MaxBodyBytes) {
            m_broken = true;
            return std::nullopt;
        }
        if (m_buffer.size() < end + length)
            return std::nullopt;
        request.rawBody = m_buffer.mid(end, length);
        end += length;
    }
    // What follows this request stays buffered, so a second request sent along with it is found by
    // the next call.
    m_buffer.remove(0, end);

    // A proxied request names the whole address; a direct one only the path.
    const QUrl url = request.target.startsWith('/')
        ? QUrl(QStringLiteral("http://placeholder") + QString::fromLatin1(request.target))
        : QUrl(QString::fromLatin1(request.target));
    request.path = url.path();
    request.query = QUrlQuery(url);
    QByteArray host = request.header("Host");
    if (host.isEmpty())
        host = url.host().toLatin1();
    const qsizetype portColon = host.lastIndexOf(':');
    request.host = (portColon > 0 ? host.left(portColon) : host).toLower();

    if (request.header("Content-Encoding") == "gzip") {
        request.body = gzipDecompress(request.rawBody);
        // Empty output from non-empty input is taken as a failed decode; an empty body is not a
        // failure.
        request.bodyDecodeFailed = request.body.isEmpty() && !request.rawBody.isEmpty();
    } else {
        request.body = request.rawBody;
    }
    return request;
}
