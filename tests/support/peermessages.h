#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Messages of the peer protocol as another terminal writes them.
namespace PeerMessages {

// A "response" of `from` to request `requestId` of `to`, with the payload when it has members.
inline QJsonObject response(const QString &cmd, const QString &requestId, const QString &status, const QString &to,
                            const QString &from, const QJsonObject &payload = {})
{
    QJsonObject message{{"type", "response"}, {"cmd", cmd}, {"request_id", requestId},
                        {"status", status},   {"to", to},   {"from", from}};
    if (!payload.isEmpty())
        message.insert("payload", payload);
    return message;
}

// One row of "hall" as the point database stores it and an initDB answer carries it.
inline QJsonObject hallRow()
{
    return {{"id", 5},          {"uuid", QJsonValue::Null}, {"name", "Веранда"},
            {"created_at", 100}, {"updated_at", 200},        {"deleted_at", QJsonValue::Null}};
}

// The compact JSON text that travels.
inline QString text(const QJsonObject &message)
{
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

} // namespace PeerMessages
