#include "backsyncdbservice.h"

#include "appcore/appenv.h"
#include "services/env/envrepo.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiexception.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// Runs `steps`; whatever they throw reaches `failed` as an AppException, so
// that no pass ends without its error being handled.
void guarded(const std::function<void()> &steps, const std::function<void(const AppException &)> &failed)
{
    try {
        steps();
    } catch (const AppException &e) {
        failed(e);
    } catch (const std::exception &e) {
        failed(TextException(AppException().text(), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        failed(AppException());
    }
}

// An error answer of the back office itself (an HTTP error status: the reply's
// content, protocol and server error codes), as opposed to a request that got no
// answer at all (connection, time-out and proxy errors).
bool isBackOfficeAnswer(const AppException &e)
{
    const auto *answer = dynamic_cast<const KVAPIException *>(&e);
    return answer && answer->error >= QNetworkReply::ContentAccessDenied;
}

// Journal order: the rows as they were appended.
QList<Sync> inJournalOrder(QList<Sync> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Sync &a, const Sync &b) { return a.id < b.id; });
    return rows;
}

// A whole JSON number as an integer, else 0.
qint64 wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    return qint64(number) == number ? qint64(number) : 0;
}

// One REST call of the replay or of a direct request; nothing for an unknown operation.
std::optional<QFuture<QJsonObject>> restCall(KVAPI *api, const QString &operation, const QJsonObject &body, const QString &path,
                              const QString &id)
{
    // The id becomes one path segment, whatever characters it holds.
    const QString item = path + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
    if (operation == QLatin1String("post"))
        return api->requestCreate(body, path);
    if (operation == QLatin1String("patch"))
        return api->requestPatch(body, item);
    if (operation == QLatin1String("delete"))
        return api->requestDelete(item);
    return std::nullopt;
}

} // namespace

BackSyncDBService::BackSyncDBService(KVAPI *api, AppEnv *env, QObject *parent)
    : ISyncDBService(env, parent), m_api(api), m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BackSyncDBService::update);
    connect(&env->isOnline, &PrivateEnvVariable::changed, this, [this] { run(); });
}

BackSyncDBService::~BackSyncDBService()
{
    // A pass still running uses this object: it must end first.
    m_active = false;
    m_timer.stop();
    waitTurningEvents(m_exchangeFuture);
    waitTurningEvents(m_replayFuture);
}

const QStringList &BackSyncDBService::downloadTables()
{
    static const QStringList tables = [] {
        QStringList names = SyncTables::names(SyncTables::BackOffice);
        names.sort();
        return names;
    }();
    return tables;
}

const QMap<QString, QString> &BackSyncDBService::httpEndpoints()
{
    static const QMap<QString, QString> endpoints = [] {
        QMap<QString, QString> paths;
        for (const QString &resource : SyncTables::names(SyncTables::Rest))
            paths.insert(resource, SyncTables::restPath(resource));
        return paths;
    }();
    return endpoints;
}

const QStringList &BackSyncDBService::backTables()
{
    return SyncTables::names(SyncTables::Journalled);
}

bool BackSyncDBService::isConnected() const
{
    return env->isOnline.get();
}

// ---- the cycle ---------------------------------------------------------------------

QFuture<void> BackSyncDBService::terminalSync(bool send)
{
    if (m_exchangeFuture.isFinished())
        m_exchangeFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this, send] { exchange(send); });
    return m_exchangeFuture;
}

QFuture<void> BackSyncDBService::httpSync(bool send)
{
    if (m_replayFuture.isFinished())
        m_replayFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this, send] { replay(send); });
    return m_replayFuture;
}

void BackSyncDBService::update()
{
    terminalSync(sendEnabled).then(this, [this] {
        if (env->isOnline.get())
            armTimer();
    });
    httpSync(sendEnabled);
}

void BackSyncDBService::armTimer()
{
    if (m_active)
        m_timer.start(env->syncConfig.get().http_sync_ms);
}

void BackSyncDBService::run()
{
    m_active = true;
    if (!env->isOnline.get()) {
        m_timer.stop();
        m_firstSuccessPending = false;
        releaseFirstSync();
        Q_EMIT syncFinished();
        return;
    }
    if (m_timer.isActive())
        return;
    update();
    if (env->lastUpdate.get() <= 0)
        return;
    QMetaObject::invokeMethod(this, &BackSyncDBService::releaseForLocalData, Qt::QueuedConnection);
}

void BackSyncDBService::releaseForLocalData()
{
    if (!m_active || !m_waitingFirstSync.load())
        return;
    KV_LOG(LogDebug, "BackSyncDBService::run", "[SYNC] op=firstSync status=released reason=local_data");
    releaseFirstSync();
    Q_EMIT syncFinished();
}

void BackSyncDBService::releaseFirstSync()
{
    bool waiting = true;
    if (!m_waitingFirstSync.compare_exchange_strong(waiting, false))
        return;
    Q_EMIT waitingFirstSyncChanged();
    Q_EMIT firstSyncFinished();
}

void BackSyncDBService::stop()
{
    if (!m_waitingFirstSync.exchange(true))
        Q_EMIT waitingFirstSyncChanged();
    m_firstSuccessPending = true;
    m_active = false;
    m_timer.stop();
    waitTurningEvents(m_exchangeFuture);
    waitTurningEvents(m_replayFuture);
}

void BackSyncDBService::forceSync()
{
    forceSyncAndWait();
}

QFuture<void> BackSyncDBService::forceSyncAndWait()
{
    if (!env->isOnline.get())
        return QtFuture::makeReadyFuture();
    m_timer.stop();
    waitTurningEvents(terminalSync(sendEnabled));
    waitTurningEvents(httpSync(sendEnabled));
    armTimer();
    return QtFuture::makeReadyFuture();
}

QFuture<void> BackSyncDBService::forciblySync()
{
    return terminalSync(true).then(this, [this] { return httpSync(true); }).unwrap();
}

void BackSyncDBService::waitTurningEvents(const QFuture<void> &future)
{
    // The passes wait for replies that arrive on this thread: its event loop
    // must keep turning while they run.
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer slice;
    QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
    slice.start(100);
    watcher.setFuture(future);
    while (!future.isFinished())
        loop.exec();
}

// ---- the exchange ------------------------------------------------------------------

void BackSyncDBService::exchange(bool send)
{
    const SyncConfig config = env->syncConfig.get();
    if (!config.enabled)
        return;
    int attempted = 0;
    guarded([&] { exchangeSteps(send, config, attempted); },
            [&](const AppException &e) {
                const auto *network = dynamic_cast<const NetworkException *>(&e);
                if (network && network->isTransient()) {
                    m_batch.shrink(attempted);
                    KV_LOG(LogWarning, "BackSyncDBService::terminalSync",
                           "[SYNC] op=batch status=shrink rows=" << m_batch.effective(config.rows_to_sent));
                }
                reportSyncError(e);
            });
}

void BackSyncDBService::exchangeSteps(bool send, const SyncConfig &config, int &attempted)
{
    QList<Sync> rows;
    if (send)
        rows = inJournalOrder(env->syncModel.unsyncEnities(m_batch.effective(config.rows_to_sent)).result());
    attempted = int(rows.size());
    QJsonArray body;
    QList<QString> uuids;
    for (const Sync &row : std::as_const(rows)) {
        QJsonObject fields = row.body;
        fields.insert(QStringLiteral("updated_by"), row.updated_by);
        body.append(QJsonObject{{QStringLiteral("table"), row.name}, {QStringLiteral("fields"), fields}});
        uuids << row.uuid;
    }
    if (!env->isOnline.get()) {
        m_firstSuccessPending = false;
        releaseFirstSync();
        Q_EMIT syncFinished();
        throw AppException();
    }
    const qlonglong updateAt = env->lastUpdate.get() - config.http_sync_ms / 1000;
    const qint64 sentAt = m_clock();
    const QJsonObject reply =
        m_api->requestSyncDB(body, updateAt, downloadTables(), config.http_sync_timeout_ms).result();
    writeTables(reply.value(QLatin1String("tables")).toObject());
    storeTimestamp(wholeNumber(reply.value(QLatin1String("timestamp"))), sentAt);
    if (!uuids.isEmpty())
        env->syncModel.synced(uuids).waitForFinished();

    const int before = m_batch.effective(config.rows_to_sent);
    m_batch.recordSent(attempted, config.rows_to_sent);
    if (const int after = m_batch.effective(config.rows_to_sent); after != before)
        KV_LOG(LogDebug, "BackSyncDBService::terminalSync", "[SYNC] op=batch status=grow rows=" << after);
    KV_LOG(LogDebug, "BackSyncDBService::terminalSync", "[SYNC] op=sent status=ok");
    Q_EMIT syncFinished();
    m_syncErrorCount = 0;
    m_firstSuccessPending = false;
    releaseFirstSync();
    Q_EMIT timeout(config.http_sync_ms);
}

void BackSyncDBService::writeTables(const QJsonObject &tables)
{
    // QJsonObject iterates its keys in ascending order.
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        const QString &table = it.key();
        if (!SyncTables::has(table, SyncTables::BackOffice) || !it.value().isArray())
            continue;
        const QJsonArray rows = it.value().toArray();
        if (rows.isEmpty())
            continue;
        Q_EMIT tableSyncing(table);
        updateTable(table, rows);
        Q_EMIT tableSynced(table);
    }
}

void BackSyncDBService::updateTable(const QString &table, const QJsonArray &rows)
{
    try {
        TablesUpdater::writeRows(table, rows);
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "BackSyncDBService::updateTable",
               "[SYNC] op=updateTable status=error msg=" << e.text() << " desc=" << e.description());
        throw TextException(e.text(), e.description());
    }
}

void BackSyncDBService::storeTimestamp(qint64 timestamp, qint64 sentAt)
{
    if (timestamp == 0)
        return;
    env->lastUpdate.set(timestamp);
    ENVRepo::insertENV(QStringLiteral("last_update"), timestamp);
    // Measured against the moment the request left: the time the answer took
    // to arrive and to be written says nothing about the clock.
    if (std::abs(timestamp - sentAt) <= MaxClockSkewSeconds)
        return;
    const QString server = QDateTime::fromSecsSinceEpoch(timestamp).toLocalTime().toString(Qt::TextDate);
    const QString device = QDateTime::fromSecsSinceEpoch(m_clock()).toLocalTime().toString(Qt::TextDate);
    Q_EMIT error(tr("Неправильно установлено время!"), tr("Действительное время: %1. На устройстве: %2").arg(server, device));
}

void BackSyncDBService::reportSyncError(const AppException &e)
{
    KV_LOG(LogWarning, "BackSyncDBService::reportSyncError",
           "[SYNC][HTTP] op=sent status=error msg=" << e.text() << " desc=" << e.description());
    if (!isBackOfficeAnswer(e)) {
        ++m_syncErrorCount;
        if (m_syncErrorCount <= FailuresBeforeNotice && !m_firstSuccessPending.load())
            return;
        m_syncErrorCount = 0;
    }
    Q_EMIT syncError(e.text());
    Q_EMIT push(PushFailure, tr("Не удалось синхронизировать данные: %1 \n %2").arg(e.text(), e.description()), false);
}

// ---- the replay --------------------------------------------------------------------

void BackSyncDBService::replay(bool send)
{
    const SyncConfig config = env->syncConfig.get();
    if (!config.enabled)
        return;
    int marked = 0;
    guarded([&] { replaySteps(send, config, marked); }, [this](const AppException &e) { reportHttpError(e); });
    if (marked > 0)
        Q_EMIT httpSyncFinished();
}

void BackSyncDBService::replaySteps(bool send, const SyncConfig &config, int &marked)
{
    QList<Sync> rows;
    if (send)
        rows = inJournalOrder(env->syncModel.unsyncHttpEntities(config.rows_to_sent).result());
    // Resources in ascending key order, the calls of one resource in journal order.
    QMap<QString, QList<Sync>> grouped;
    for (const Sync &row : std::as_const(rows))
        grouped[row.name] << row;
    for (auto it = grouped.cbegin(); it != grouped.cend(); ++it) {
        const QString path = httpEndpoints().value(it.key());
        for (const Sync &row : it.value()) {
            QJsonObject body = row.body;
            const QString operation = body.take(QLatin1String("type_operation")).toString();
            const QString id = QString::number(body.value(QLatin1String("id")).toInteger());
            std::optional<QFuture<QJsonObject>> call;
            if (!path.isEmpty())
                call = restCall(m_api, operation, body, path, id);
            if (!call) {
                // Kept for a later version that knows it; never dropped unsent.
                KV_LOG(LogWarning, "BackSyncDBService::httpSync",
                       "[SYNC][HTTP] op=replay status=skipped name=" << row.name << " operation=" << operation
                                                                     << " uuid=" << row.uuid);
                continue;
            }
            call->waitForFinished();
            env->syncModel.httpSynced({row.uuid}).waitForFinished();
            ++marked;
        }
    }
    m_httpErrorCount = 0;
    KV_LOG(LogDebug, "BackSyncDBService::httpSync", "[SYNC][HTTP] op=sent status=ok");
}

void BackSyncDBService::reportHttpError(const AppException &e)
{
    KV_LOG(LogWarning, "BackSyncDBService::httpSync",
           "[SYNC][HTTP] op=sent status=error msg=" << e.text() << " desc=" << e.description());
    if (!isBackOfficeAnswer(e)) {
        if (++m_httpErrorCount <= FailuresBeforeNotice)
            return;
        m_httpErrorCount = 0;
    }
    Q_EMIT push(PushFailure, tr("Не удалось синхронизировать http-данные: %1 \n %2").arg(e.text(), e.description()),
                false);
}

QFuture<QJsonObject> BackSyncDBService::httpRequestFuture(const QJsonObject &request)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [this, request] {
        const QStringList keys = request.keys();
        const QString path = keys.isEmpty() ? QString() : httpEndpoints().value(keys.first());
        const QJsonValue value = keys.isEmpty() ? QJsonValue() : request.value(keys.first());
        if (path.isEmpty() || !value.isObject())
            return QJsonObject();
        QJsonObject body = value.toObject();
        const QString operation = body.take(QLatin1String("type_operation")).toString();
        std::optional<QFuture<QJsonObject>> call =
            restCall(m_api, operation, body, path, body.value(QLatin1String("uuid")).toString());
        return call ? call->result() : QJsonObject();
    });
}

// ---- the peers' changes ------------------------------------------------------------

void BackSyncDBService::insertBackSync(const QJsonObject &changes)
{
    // Nobody waits for the task: it logs its own failure.
    static_cast<void>(IncomingChanges::journalForBackOffice(&env->syncModel, changes));
}
