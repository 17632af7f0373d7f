/*
 * Assembles the JSON objects that terminals exchange over WebSocket and hands them back unsent.
 * Requests start from one shared envelope to which each builder adds its own part, while responses
 * and handshakes are written out whole. Journal rows are first grouped by table into a change set,
 * which is the form a sync request wraps. Nothing is remembered here, so a caller that awaits an
 * answer must read the request id out of the object it received.
 */
#include "websocketmessagebuilder.h"

#include "appcore/appenv.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/websocket/websocketmessagekeys.h"
#include "entities/sync.h"

#include <QHash>
#include <QJsonArray>
#include <QUuid>

// `env` is kept as a plain pointer and read on later calls, so it must outlive the builder.
WebSocketMessageBuilder::WebSocketMessageBuilder(AppEnv *env)
    : initDbTables(SyncTables::names(SyncTables::InitDbAsked)),
      m_env(env)
{
}

QString WebSocketMessageBuilder::senderId() const
{
    // WebSocketPeer::run composes its local id with the same pattern and compares it with "from"
    // and "to"; the two must stay alike.
    return QStringLiteral("%1-%2").arg(m_env->shortAppName.get(), m_env->uuid.get());
}

QString WebSocketMessageBuilder::newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject WebSocketMessageBuilder::request(const QString &cmd) const
{
    return {{PeerMessageKey::Type, QStringLiteral("request")}, {PeerMessageKey::RequestId, newRequestId()}, {PeerMessageKey::From, senderId()}, {PeerMessageKey::Cmd, cmd}};
}

QJsonObject WebSocketMessageBuilder::heartbeatRequest() const
{
    return request(QStringLiteral("heartbeat"));
}

QJsonObject WebSocketMessageBuilder::initDbRequest() const
{
    QJsonObject message = request(QStringLiteral("initDB"));
    message.insert(PeerMessageKey::Payload, QJsonObject{{QStringLiteral("tables"), QJsonArray::fromStringList(initDbTables)}});
    return message;
}

QJsonObject WebSocketMessageBuilder::runFlowRequest(const QString &flowName, const QJsonObject &args) const
{
    QJsonObject message = request(QStringLiteral("runFlow"));
    // The flow name and arguments sit at the top level of the message, not under the payload key
    // as in the other requests.
    message.insert(QStringLiteral("flow_name"), flowName);
    message.insert(QStringLiteral("args"), args);
    return message;
}

QJsonObject WebSocketMessageBuilder::syncRequest(const QJsonObject &changes) const
{
    QJsonObject message = request(QStringLiteral("sync"));
    // WebSocketPeer::onChangeSet reads the changes back from "data" inside the payload.
    message.insert(PeerMessageKey::Payload, QJsonObject{{QStringLiteral("data"), changes}});
    return message;
}

QJsonObject WebSocketMessageBuilder::makeResponse(const QString &cmd, const QString &to, const QString &requestId,
                                                  const QJsonObject &payload, bool ok, const QString &errorDescription,
                                                  const QString &errorMessage) const
{
    // The request id is the asker's own, echoed unchanged: the asker finds its waiting entry by
    // it.
    QJsonObject message{{PeerMessageKey::Type, QStringLiteral("response")},
                        {PeerMessageKey::Cmd, cmd},
                        {PeerMessageKey::RequestId, requestId},
                        {QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")},
                        {QStringLiteral("to"), to},
                        {PeerMessageKey::From, senderId()}};
    // A failure drops any payload given and carries both error keys, even when their texts are
    // empty.
    if (!ok) {
        message.insert(QStringLiteral("error_description"), errorDescription);
        message.insert(QStringLiteral("error_message"), errorMessage);
    } else if (!payload.isEmpty()) {
        message.insert(PeerMessageKey::Payload, payload);
    }
    return message;
}

QJsonObject WebSocketMessageBuilder::peerHandshake(int terminalUserId, int wsPort) const
{
    const TermianlConfig terminal = m_env->terminalConfig.get();
    // WebSocketPeer::followTerminalConfig compares this whole object with the last one and remakes
    // the links when they differ, so a value that changes on each call, such as a request id, must
    // not go in.
    return {{PeerMessageKey::Type, QStringLiteral("handshake")},
            {PeerMessageKey::From, senderId()},
            {QStringLiteral("role"), QStringLiteral("peer")},
            {QStringLiteral("terminal_user_id"), terminalUserId},
            {QStringLiteral("ws_port"), wsPort},
            {QStringLiteral("real_terminal_user_id"), terminal.user_id},
            {QStringLiteral("point_uuid"), terminal.point_uuid},
            {QStringLiteral("short_name"), m_env->shortAppName.get()},
            {QStringLiteral("long_name"), m_env->longAppName.get()},
            {QStringLiteral("terminal_name"), terminal.name},
            {QStringLiteral("version_name"), m_env->versionName.get()},
            {QStringLiteral("version_code"), m_env->versionCode.get()}};
}

QJsonObject WebSocketMessageBuilder::clientHandshake() const
{
    return {{PeerMessageKey::Type, QStringLiteral("handshake")},
            {PeerMessageKey::From, senderId()},
            {QStringLiteral("role"), QStringLiteral("client")},
            {QStringLiteral("long_name"), m_env->longAppName.get()},
            {QStringLiteral("terminal_name"), m_env->terminalConfig.get().name}};
}

QJsonObject WebSocketMessageBuilder::changeSet(const QList<Sync> &rows, QStringList *uuids)
{
    // Arrays are collected first: a QJsonObject copies a nested array on every append.
    QHash<QString, QJsonArray> tables;
    for (const Sync &row : rows) {
        // Works on a copy, so the caller's row keeps its body; an "updated_by" already in the body
        // is overwritten.
        QJsonObject change = row.body;
        change.insert(QStringLiteral("updated_by"), row.updated_by);
        tables[row.name].append(change);
        // Appended without clearing. Rows a, b, c of tables X, Y, X give X: [a, c] and Y: [b],
        // while the uuids stay a, b, c.
        if (uuids)
            uuids->append(row.uuid);
    }
    QJsonObject changes;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        changes.insert(it.key(), it.value());
    return changes;
}
