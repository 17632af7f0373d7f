#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <optional>

// One HTTP/1.1 request as the emulator received it.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;  // as sent: origin form, or absolute form through a proxy
    QString path;       // decoded path without the query
    QUrlQuery query;
    QByteArray host;    // the Host header without a port
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray rawBody; // as it came over the wire
    QByteArray body;    // after undoing "Content-Encoding: gzip"
    bool bodyDecodeFailed = false;

    // The first header of that name, compared without case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// Cuts requests out of the bytes of one connection. Content-Length and chunked
// bodies are understood; anything unparsable marks the stream broken.
class HttpRequestReader
{
public:
    void feed(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next complete request, if the buffer holds one.
    std::optional<HttpRequest> next();
    bool isBroken() const { return m_broken; }

private:
    bool readChunked(qsizetype from, QByteArray *body, qsizetype *end) const;

    QByteArray m_buffer;
    bool m_broken = false;
};
