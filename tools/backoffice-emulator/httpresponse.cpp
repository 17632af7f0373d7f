/*
 * Builds replies and writes them in wire form. Errors go through json(), so they share its content
 * type and compact body. serialize() covers only the in-memory body; for a reply with bodyFile,
 * the sender needs serializeHead() with the file's length and has to send the content itself.
 */
#include "httpresponse.h"

#include <QJsonDocument>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // An unlisted status still gets a phrase, so the status line keeps its three parts.
    default: return "Status";
    }
}

} // namespace

HttpResponse HttpResponse::json(int status, const QJsonObject &object)
{
    HttpResponse response;
    response.status = status;
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

HttpResponse HttpResponse::apiError(int status, int code, const QString &message)
{
    QJsonObject body{{QStringLiteral("message"), message}};
    if (code != 0)
        body.insert(QStringLiteral("code"), code);
    return json(status, body);
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Replaces the first header of that name, whatever its case, and keeps the old spelling of the
// name; setting one twice therefore leaves one entry, not two.
void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpResponse::serialize() const
{
    return serializeHead(body.size()) + body;
}

// The length comes from the argument alone. A Content-Length among the headers is skipped, because
// two differing ones would leave the receiver unsure where the body ends.
QByteArray HttpResponse::serializeHead(qint64 bodyLength) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[key, value] : headers) {
        if (key.compare("Content-Length", Qt::CaseInsensitive) != 0)
            out += key + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(bodyLength) + "\r\n\r\n";
    return out;
}
