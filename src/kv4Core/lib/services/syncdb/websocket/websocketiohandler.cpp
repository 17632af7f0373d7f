#include "websocketiohandler.h"

#include "appcore/appenv.h"
#include "services/syncdb/websocket/servedrows.h"
#include "services/syncdb/websocket/websocketmessagekeys.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "services/syncdb/shared/ordermoneymerge.h"
#include "services/syncdb/shared/refusaltally.h"
#include "services/syncdb/shared/synctables.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {


// A message of a point's terminal that is refused or fails: counted by cause
// with the others (one line a cause and minute), never logged one by one.
void refuse(const char *cause, const QString &detail)
{
    RefusalTally::memberMessages().count(QString::fromLatin1(cause), detail.left(96));
}

// Whether the work ended with its result: neither failed nor cancelled.
bool passed(QFuture<void> done)
{
    if (done.isCanceled())
        return false;
    try {
        done.waitForFinished();
        return true;
    } catch (...) {
        return false;
    }
}

QString failureText()
{
    return QCoreApplication::translate("WebSocketIOHandler", "Не удалось выполнить операцию");
}

QJsonValue columnValue(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    default:
        return value.toString();
    }
}

} // namespace

WebSocketIOHandler::WebSocketIOHandler(AppEnv *env, LogicService *logic, QObject *parent)
    : QObject(parent), m_env(env), m_builder(env), m_changes(std::make_unique<IncomingChanges>(env, logic)),
      m_tables(env, logic)
{
    EntitiesUpdater *updater = &m_changes->updater();
    connect(this, &WebSocketIOHandler::initDbRequested, this, &WebSocketIOHandler::onInitDbRequested);
    connect(this, &WebSocketIOHandler::initDbResponse, this, &WebSocketIOHandler::onInitDbResponse);
    connect(this, &WebSocketIOHandler::syncRequested, this, &WebSocketIOHandler::onSyncRequested);
    connect(this, &WebSocketIOHandler::proccessFlow, this, &WebSocketIOHandler::onRunFlowRequested);
    connect(updater, &EntitiesUpdater::updateEnvEntity, this, &WebSocketIOHandler::updateEnvEntity);
    connect(updater, &EntitiesUpdater::kktTasksAssigned, this, &WebSocketIOHandler::kktTasksAssigned);
    connect(updater, &EntitiesUpdater::printerTasksAssigned, this, &WebSocketIOHandler::printerTasksAssigned);
}

WebSocketIOHandler::~WebSocketIOHandler() = default;

void WebSocketIOHandler::setForwardNeedBackSync(bool on)
{
    if (on && !m_forwarding)
        m_forwarding =
            connect(&m_changes->updater(), &EntitiesUpdater::needBackSync, this, &WebSocketIOHandler::needBackSync);
    else if (!on && m_forwarding)
        disconnect(std::exchange(m_forwarding, {}));
}

void WebSocketIOHandler::setChangeJournal(ChangeJournal journal)
{
    m_changes->setJournal(std::move(journal));
}

void WebSocketIOHandler::noteInitDbRequest(const QString &requestId)
{
    m_initDbRequests.append(requestId);
    while (m_initDbRequests.size() > MaxNotedInitDbRequests)
        m_initDbRequests.removeFirst();
}

bool WebSocketIOHandler::takeInitDbRequest(const QString &requestId)
{
    return !requestId.isEmpty() && m_initDbRequests.removeOne(requestId);
}

VoidFuture WebSocketIOHandler::handleIncoming(QString message)
{
    if (message.size() > MaxMessageBytes) {
        refuse("too-large", QStringLiteral("size=%1").arg(message.size()));
        return QtFuture::makeReadyFuture();
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &parseError);
    if (!document.isObject()) {
        refuse("not-an-object", parseError.errorString());
        return QtFuture::makeReadyFuture();
    }
    handleMessage(document.object());
    return QtFuture::makeReadyFuture();
}

void WebSocketIOHandler::handleMessage(const QJsonObject &object)
{
    if (object.value(PeerMessageKey::From).toString() == m_builder.senderId())
        return;
    // A failure in one message is the sender's problem, never the transport's.
    try {
        const QString type = object.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("request"))
            handleRequest(object);
        else if (type == QLatin1String("response"))
            handleResponse(object);
    } catch (const AppException &e) {
        refuse("message-failed", object.value(PeerMessageKey::From).toString() + QStringLiteral(": ") + e.text() +
                                     QStringLiteral(" ") + e.description());
    } catch (const std::exception &e) {
        refuse("message-failed",
               object.value(PeerMessageKey::From).toString() + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
}

void WebSocketIOHandler::handleRequest(const QJsonObject &message)
{
    const QString cmd = message.value(QStringLiteral("cmd")).toString();
    if (cmd == QLatin1String("initDB"))
        emit initDbRequested(message);
    else if (cmd == QLatin1String("sync"))
        emit syncRequested(message);
    else if (cmd == QLatin1String("runFlow"))
        emit proccessFlow(message);
}

void WebSocketIOHandler::handleResponse(const QJsonObject &message)
{
    const QString cmd = message.value(QStringLiteral("cmd")).toString();
    const QString requestId = message.value(PeerMessageKey::RequestId).toString();
    if (cmd == QLatin1String("initDB") && !takeInitDbRequest(requestId)) {
        // Only this terminal's own requests are answered into its tables.
        refuse("initdb-unsolicited", message.value(PeerMessageKey::From).toString());
        return;
    }
    if (cmd == QLatin1String("initDB"))
        emit initDbResponse(message.value(PeerMessageKey::Payload).toObject());
    else if (cmd == QLatin1String("sync")) {
        // Only the answer to a change set confirms one: an "ok" to another
        // command with the same request id marks nothing sent.
        emit responseReceived(requestId, message.value(QStringLiteral("status")).toString() == QLatin1String("ok"));
        emit syncFinished();
    }
    else if (cmd == QLatin1String("runFlow"))
        emit flowResult(message);
}

void WebSocketIOHandler::onInitDbRequested(QJsonObject request)
{
    const QString requester = request.value(PeerMessageKey::From).toString();
    const QString requestId = request.value(PeerMessageKey::RequestId).toString();
    const QJsonArray tables = request.value(PeerMessageKey::Payload).toObject().value(QStringLiteral("tables")).toArray();
    QJsonObject result;
    for (const QJsonValue &value : tables) {
        const QString table = value.toString();
        if (!SyncTables::has(table, SyncTables::InitDbServed)) {
            refuse("initdb-unknown-table", requester + QStringLiteral(" ") + table);
            continue;
        }
        QJsonArray rows;
        QString error;
        if (!readTable(table, &rows, &error)) {
            KV_LOG(LogCritical, "WebSocketIOHandler::onInitDbRequested",
                   "[SYNCDB] op=initDB status=error table=" << table << " db-error=" << error);
            emit sendJson(m_builder.makeResponse(QStringLiteral("initDB"), requester, requestId, {}, false, error, {}),
                          requester);
            return;
        }
        result.insert(table, ServedRows::served(table, rows));
    }
    emit sendJson(m_builder.makeResponse(QStringLiteral("initDB"), requester, requestId, result, true, {}, {}),
                  requester);
}

bool WebSocketIOHandler::readTable(const QString &table, QJsonArray *rows, QString *error)
{
    QSqlQuery query(ThreadConnectionRegistry::instance()->database());
    query.setForwardOnly(true);
    // `table` is a name of the catalogue's own fixed list.
    if (!query.exec(QStringLiteral("SELECT * FROM `%1`").arg(table))) {
        *error = query.lastError().text();
        return false;
    }
    const QSqlRecord shape = query.record();
    QStringList names;
    for (int i = 0; i < shape.count(); ++i)
        names << shape.fieldName(i);
    while (query.next()) {
        QJsonObject row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names.at(i), columnValue(query.value(i)));
        rows->append(row);
    }
    return true;
}

void WebSocketIOHandler::onInitDbResponse(QJsonObject payload)
{
    QJsonObject orderTables;
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it) {
        const QJsonArray rows = it.value().toArray();
        if (rows.isEmpty())
            continue;
        if (OrderMoneyMerge::covers(it.key()))
            orderTables.insert(it.key(), rows);
        else
            writeTable(it.key(), rows);
    }
    if (!orderTables.isEmpty())
        writeOrderTables(orderTables);
    if (std::exchange(m_firstSync, false))
        emit firstSyncFinished();
    emit syncFinished();
}

bool WebSocketIOHandler::writeTable(const QString &table, const QJsonArray &rows)
{
    if (!SyncTables::has(table, SyncTables::InitDbServed)) {
        refuse("initdb-unknown-table", table);
        return false;
    }
    emit tableSyncing(table);
    try {
        m_tables.updateTable(table, rows);
    } catch (const AppException &) {
        // The table writer has logged it and rolled the table back; the other tables still come.
        return false;
    }
    emit tableSynced(table);
    return true;
}

bool WebSocketIOHandler::writeOrderTables(const QJsonObject &tables)
{
    for (auto it = tables.constBegin(); it != tables.constEnd(); ++it)
        emit tableSyncing(it.key());
    // On the pool, waited for: the settle journals on the writing thread's
    // connection, inside the transaction of the tables.
    QFuture<void> written = AsyncSQLQuery::run([this, tables] { m_tables.updateOrderTables(tables); });
    try {
        written.waitForFinished();
    } catch (const QException &) {
        // The table writer has logged it and rolled the tables back.
        return false;
    }
    for (auto it = tables.constBegin(); it != tables.constEnd(); ++it)
        emit tableSynced(it.key());
    return true;
}

void WebSocketIOHandler::onSyncRequested(QJsonObject request)
{
    // A set of this end's own that comes back: its rows are here already.
    if (isOwnSet(request.value(PeerMessageKey::RequestId).toString())) {
        refuse("own-set-returned", request.value(PeerMessageKey::From).toString());
        return;
    }
    acceptChangeSet(request, true);
}

QJsonObject WebSocketIOHandler::ownChangeSet(const QJsonObject &changes)
{
    QJsonObject request = m_builder.syncRequest(changes);
    m_ownSets.remember(request.value(PeerMessageKey::RequestId).toString());
    return request;
}

QFuture<void> WebSocketIOHandler::applyChanges(const QJsonObject &changes)
{
    return QFuture<void>(m_changes->updater().merge(changes));
}

void WebSocketIOHandler::keepChangeSet(const QJsonObject &request)
{
    const QJsonObject changes = request.value(PeerMessageKey::Payload).toObject().value(QStringLiteral("data")).toObject();
    const QString requestId = request.value(PeerMessageKey::RequestId).toString();
    if (!m_changes->journals() || m_journalled.contains(requestId)) {
        static_cast<void>(applyChanges(changes));
        return;
    }
    // Until the pass ends, a take-on of the same set waits for it: it learns
    // then whether the rows are journalled here already. A failed pass stores
    // nothing; the updater has logged it.
    const QFuture<void> keeping = m_changes->take(changes);
    if (!m_keeping.contains(requestId))
        m_keeping.insert(requestId, {});
    FutureRelay::whenFinished(this, keeping, [this, requestId](QFuture<void> stored) {
        const bool kept = passed(stored);
        if (kept)
            m_journalled.remember(requestId);
        const QList<TakeOn> waiting = m_keeping.take(requestId);
        // A set whose keeping failed was never applied here: it is taken whole.
        for (const TakeOn &takeOn : waiting)
            acceptChangeSet(takeOn.request, takeOn.apply || !kept);
    });
}

void WebSocketIOHandler::acceptChangeSet(const QJsonObject &request, bool apply)
{
    const QJsonObject changes = request.value(PeerMessageKey::Payload).toObject().value(QStringLiteral("data")).toObject();
    const QString requestId = request.value(PeerMessageKey::RequestId).toString();
    const auto keeping = m_keeping.find(requestId);
    if (keeping != m_keeping.end()) {
        keeping->append({request, apply});
        return;
    }
    // The master journals the rows the updater applies in the pass itself; a
    // set applied here before (as this terminal took it on its way to the old
    // master) is journalled as it came. The "ok" follows only what is stored:
    // a failed pass is answered "error", and its sender keeps the rows.
    const bool journals = m_changes->journals() && !m_journalled.contains(requestId);
    QFuture<void> kept;
    if (journals)
        kept = apply ? m_changes->take(changes) : m_changes->journal(changes);
    else
        kept = apply ? applyChanges(changes) : QtFuture::makeReadyFuture();
    FutureRelay::on(this, kept, [this, request, requestId, journals](QFuture<void> stored) {
        return stored
            .then([this, request, requestId, journals] {
                if (journals)
                    m_journalled.remember(requestId);
                answer(QStringLiteral("sync"), request, true, {}, {});
            })
            .onFailed([this, request](const AppException &e) {
                answer(QStringLiteral("sync"), request, false, e.description(), e.text());
            })
            .onFailed([this, request] { answer(QStringLiteral("sync"), request, false, {}, failureText()); });
    });
}

void WebSocketIOHandler::onRunFlowRequested(QJsonObject request)
{
    const QString flowName = request.value(QStringLiteral("flow_name")).toString();
    const QJsonObject args = request.value(QStringLiteral("args")).toObject();
    // A promise let go unfulfilled fails its future, so the asking terminal is
    // still answered (a bare QPromise of this Qt version drops the continuations).
    QSharedPointer<QPromise<FlowResult>> promise(new QPromise<FlowResult>, [](QPromise<FlowResult> *dropped) {
        if (!dropped->future().isFinished()) {
            dropped->start();
            dropped->setException(std::make_exception_ptr(std::runtime_error("flow not run")));
            dropped->finish();
        }
        delete dropped;
    });
    // The answer is in place before the flow can end (on another thread), and
    // is given on this thread while the handler lives.
    FutureRelay::whenFinished(this, promise->future(), [this, request](QFuture<FlowResult> ran) {
        ran.then(QtFuture::Launch::Sync,
                 [this, request](const FlowResult &result) {
                     answer(QStringLiteral("runFlow"), request, !result.isError(), result.description(), result.message());
                 })
            .onFailed([this, request](const AppException &e) {
                answer(QStringLiteral("runFlow"), request, false, e.description(), e.text());
            })
            // A flow that broke in another way, or that nobody ran, still gets
            // its answer: the asking terminal waits for one.
            .onFailed([this, request] { answer(QStringLiteral("runFlow"), request, false, {}, failureText()); })
            .onCanceled([this, request] { answer(QStringLiteral("runFlow"), request, false, {}, failureText()); });
    });
    emit runFlow(flowName, args, promise);
}

void WebSocketIOHandler::answer(const QString &cmd, const QJsonObject &request, bool ok, const QString &description,
                                const QString &message)
{
    const QString requester = request.value(PeerMessageKey::From).toString();
    emit sendJson(
        m_builder.makeResponse(cmd, requester, request.value(PeerMessageKey::RequestId).toString(), {}, ok, description, message),
        requester);
}
