#pragma once

#include "shared/contracts/flowresult.h"
#include "entities/kkttask.h"
#include "entities/printertask.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "services/syncdb/websocket/seenrequestids.h"
#include "services/syncdb/websocket/websocketmessagebuilder.h"
#include "shared/voidfuture.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppEnv;
class IncomingChanges;
class LogicService;

// Gives meaning to the messages a WebSocket transport receives from the other
// terminals of the sales point. It answers an initDB request with the rows of
// the tables asked for, writes an initDB answer into the local tables, applies
// a sync request's change set and confirms it, and runs a flow another terminal
// asks for, answering with its outcome. Every response it receives is reported
// by request id. It owns no socket: what it wants sent leaves through `sendJson`.
//
// Only an initDB answer to a request this terminal sent (see
// `noteInitDbRequest`) is written; its tables must be ones the table writer
// knows. Text that is no JSON object, comes from this terminal itself or is
// larger than `MaxMessageBytes` is dropped.
class WebSocketIOHandler : public QObject
{
    Q_OBJECT
public:
    // Writes the rows applied from another terminal's change set to the
    // back-office journal; the future ends once they are written and fails when they were not.
    using ChangeJournal = std::function<QFuture<void>(const QJsonObject &applied)>;

    WebSocketIOHandler(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    // Waits for the change sets still being applied.
    ~WebSocketIOHandler() override;

    // Passes the updater's `needBackSync` on while `on` (at most one connection).
    void setForwardNeedBackSync(bool on);
    // With a journal, a sync request is answered only once its change set is
    // applied and the rows applied are journalled ("error" when journalling
    // failed); without one it is answered at once. Forwarding of `needBackSync`
    // then is best left off.
    void setChangeJournal(ChangeJournal journal);
    // The one path of incoming change sets (see IncomingChanges).
    IncomingChanges &incoming() { return *m_changes; }
    // Records an initDB request this terminal sent: only its answer is applied.
    void noteInitDbRequest(const QString &requestId);

    // Merges a change set received from another terminal, without answering.
    QFuture<void> applyChanges(const QJsonObject &changes);
    // Takes the sync request `request` as the terminal that journals for the
    // back office: merges its change set when `apply`, journals it and answers
    // "ok" only once it is journalled ("error" when it was not). A request
    // already journalled here is answered "ok" at once and journalled no more;
    // one whose set is still being kept (`keepChangeSet`) waits for that pass,
    // and is journalled no more when it stored the set.
    void acceptChangeSet(const QJsonObject &request, bool apply);
    // Applies a change set relayed to this terminal and journals the rows it
    // applied with the journal set (kept for the peers when not master), once
    // per set; answers nothing.
    void keepChangeSet(const QJsonObject &request);
    // The sync request around `changes`, of this end's own making: every set
    // a transport sends of its own is built here, and its request id is
    // remembered, so that the set is known as this end's own should it come
    // back (passed on by a terminal that had not heard yet which one is master).
    QJsonObject ownChangeSet(const QJsonObject &changes);
    bool isOwnSet(const QString &requestId) const { return m_ownSets.contains(requestId); }

    // Texts above this size are dropped unread; a link not yet proven is
    // closed at far less (PeerLink::HandshakeBytes).
    static constexpr qsizetype MaxMessageBytes = 64 * 1024 * 1024;
    // The initDB requests remembered at most; an older one is forgotten.
    static constexpr int MaxNotedInitDbRequests = 8;

Q_SIGNALS:
    void sendBroadcast(QJsonObject obj);
    // A response for the terminal `to`.
    void sendJson(QJsonObject obj, QString to);
    void updateEnvEntity(QString table);
    void firstSyncFinished();
    void syncFinished();
    void tableSynced(QString table);
    void tableSyncing(QString text);
    void needBackSync(QJsonObject body);
    void kktTasksAssigned(QList<KktTask> tasks);
    void printerTasksAssigned(QList<PrinterTask> tasks);
    // The whole initDB request.
    void initDbRequested(QJsonObject payload);
    // The payload of an initDB answer to one of this terminal's requests.
    void initDbResponse(QJsonObject payload);
    // The whole sync request.
    void syncRequested(QJsonObject obj);
    // A response to a change set ("sync"); `ok` when its status is "ok".
    void responseReceived(QString requestId, bool ok);
    // The receiver runs the flow and fulfils `promise` with its result or failure.
    void runFlow(QString flowName, QJsonObject args, QSharedPointer<QPromise<FlowResult>> promise);
    // The whole runFlow request.
    void proccessFlow(QJsonObject obj);
    // The whole runFlow response.
    void flowResult(QJsonObject obj);

public Q_SLOTS:
    void onInitDbRequested(QJsonObject request);
    void onInitDbResponse(QJsonObject payload);
    void onSyncRequested(QJsonObject request);
    void onRunFlowRequested(QJsonObject request);
    // Everything is done before it returns; the future has finished.
    VoidFuture handleIncoming(QString message);
    // The same for a message its transport has parsed already.
    void handleMessage(const QJsonObject &message);

private:
    void handleRequest(const QJsonObject &message);
    void handleResponse(const QJsonObject &message);
    // Whether an initDB answer answers a noted request; forgets the request.
    bool takeInitDbRequest(const QString &requestId);
    // The rows of one table as JSON objects; false with `error` set when the read failed.
    static bool readTable(const QString &table, QJsonArray *rows, QString *error);
    // Writes one table of an initDB answer; false when it was refused or failed.
    bool writeTable(const QString &table, const QJsonArray &rows);
    // Writes the order tables of an initDB answer with their orders' money
    // (TablesUpdater::updateOrderTables); false when that failed.
    bool writeOrderTables(const QJsonObject &tables);
    // Answers `request` of command `cmd` without a payload.
    void answer(const QString &cmd, const QJsonObject &request, bool ok, const QString &description,
                const QString &message);

    AppEnv *m_env = nullptr;
    WebSocketMessageBuilder m_builder;
    std::unique_ptr<IncomingChanges> m_changes;
    TablesUpdater m_tables;
    QMetaObject::Connection m_forwarding;
    QStringList m_initDbRequests;
    // The sync requests whose change sets this terminal has journalled.
    SeenRequestIds m_journalled;
    // The sync requests this end made (`ownChangeSet`).
    SeenRequestIds m_ownSets;
    // A take-on (`acceptChangeSet`) of a set still being kept.
    struct TakeOn
    {
        QJsonObject request;
        bool apply = false;
    };
    // The sets being kept for the peers (`keepChangeSet`), each with the
    // take-ons that wait for that pass to end.
    QHash<QString, QList<TakeOn>> m_keeping;
    bool m_firstSync = true;
};
