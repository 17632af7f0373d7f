#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// One HTTP/1.1 response of the emulator.
struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the body is this file, streamed as the connection drains.
    QString bodyFile;

    // A JSON reply.
    static HttpResponse json(int status, const QJsonObject &object);
    // An error reply of the API: {"code": code, "message": message}; no code when code is 0.
    static HttpResponse apiError(int status, int code, const QString &message);

    QByteArray header(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray serialize() const;
    // The status line and headers of a body of `bodyLength` bytes.
    QByteArray serializeHead(qint64 bodyLength) const;
};
