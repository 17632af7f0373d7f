#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class AppEnv;
class Sync;

// Builds every message that travels between the terminals of one sales point
// over WebSocket: the handshakes, the four requests ("heartbeat", "initDB",
// "sync", "runFlow") and the response. Each call gives a new object stamped with
// the sender identity read from the environment at that moment; requests carry
// a fresh request id. Building changes nothing.
class WebSocketMessageBuilder
{
public:
    explicit WebSocketMessageBuilder(AppEnv *env);

    // The tables an initDB request asks for, in the order asked.
    QStringList initDbTables;

    // "%1-%2": the short application name and the terminal id ("pk-T1").
    QString senderId() const;

    QJsonObject heartbeatRequest() const;
    QJsonObject initDbRequest() const;
    QJsonObject runFlowRequest(const QString &flowName, const QJsonObject &args) const;
    // `changes`: table name -> array of change objects (see `changeSet`).
    QJsonObject syncRequest(const QJsonObject &changes) const;
    // The answer to request `requestId` of `to`. With `ok` the payload goes in
    // only when it has members; without, the two error texts go in instead.
    QJsonObject makeResponse(const QString &cmd, const QString &to, const QString &requestId,
                             const QJsonObject &payload, bool ok, const QString &errorDescription,
                             const QString &errorMessage) const;

    // The first message of a peer on a connection: its election value and the
    // port its own server listens on, with the terminal's configured identity.
    QJsonObject peerHandshake(int terminalUserId, int wsPort) const;
    // The first message of a client after it connected.
    QJsonObject clientHandshake() const;

    // The change set of journal rows: under each table name the rows' bodies in
    // row order, each with "updated_by" set to the row's. `uuids`, when given,
    // receives the rows' own uuids in row order.
    static QJsonObject changeSet(const QList<Sync> &rows, QStringList *uuids = nullptr);
    // A fresh request id: 36 lower-case characters without braces.
    static QString newRequestId();

private:
    QJsonObject request(const QString &cmd) const;

    AppEnv *m_env = nullptr;
};
