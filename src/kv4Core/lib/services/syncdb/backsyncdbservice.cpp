#include "backsyncdbservice.h"

#include "services/syncdb/shared/journalroad.h"

#include "appcore/appenv.h"
#include "repos/syncrepo.h"
#include "repos/versionclock.h"
#include "services/env/envrepo.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiexception.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "services/syncdb/shared/ordermoneymerge.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "services/syncdb/syncreplystream.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/dbtuning/immediatetransaction.h"
#include "shared/threadconnectionregistry.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"
#include "shared/recordturn.h"
#include "shared/textexception.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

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

// Thrown by a step of a pass whose job has been stopped: it ends the pass
// without a word.
struct JobCancelled
{
};

// Runs `failed` with what `failure` holds, unless it is the cancellation of the job.
void unlessCancelled(std::exception_ptr failure, const std::function<void(const AppException &)> &failed)
{
    try {
        std::rethrow_exception(failure);
    } catch (const JobCancelled &) {
        return;
    } catch (...) {
        guarded([] { throw; }, failed);
    }
}

// A whole JSON number as an integer, else 0.
qint64 wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    return qint64(number) == number ? qint64(number) : 0;
}

// Whether the back office answered that the addressed record does not exist.
bool isNotFound(const NetworkException &e)
{
    return e.httpStatus == 404 || e.error == QNetworkReply::ContentNotFoundError;
}

// The record a journal row or a queued call is about: its calls and changes go in journal order.
QString recordKey(const Sync &row)
{
    return row.name + QLatin1Char('/') + row.entity_uuid;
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
    if (operation == QLatin1String("delete")) {
        // A record the back office no longer has is deleted: what the call asked
        // for holds, so a delete made twice (a retry, a queued call) succeeds.
        // Relayed: a direct request is issued on a pool thread.
        return FutureRelay::after(api->requestDelete(item), [](QFuture<QJsonObject> deleted) {
            return deleted.onFailed([](const NetworkException &e) {
                if (!isNotFound(e))
                    e.raise();
                return QJsonObject();
            });
        });
    }
    return std::nullopt;
}

// Whether the queued call goes out to the back office: its resource has a
// path and its operation is one of the calls (restCall).
bool leavesForBackOffice(const Sync &row)
{
    static const QStringList operations{QStringLiteral("post"), QStringLiteral("patch"), QStringLiteral("delete")};
    return BackSyncDBService::httpEndpoints().contains(row.name)
           && operations.contains(row.body.value(QLatin1String("type_operation")).toString());
}

} // namespace

// Read from the reply's status as it arrived; the back office's own code
// tells a refusal of the record from a gateway's or a framework's page.
BackSyncDBService::CallOutcome BackSyncDBService::callOutcome(const NetworkException &e)
{
    const int status = e.replyStatus != 0 ? e.replyStatus : (e.httpStatus > 1 ? e.httpStatus : 0);
    if (status == 0)
        return e.error >= NetworkException::UnknownContentEncodingError ? CallOutcome::TryAgain : CallOutcome::NoAnswer;
    const auto *answer = dynamic_cast<const KVAPIException *>(&e);
    const bool ownCode = answer && answer->hasApiCode();
    switch (status) {
    case 400:
    case 404:
    case 409:
    case 410:
        return CallOutcome::Refused;
    case 401: // the token or the terminal: not the record's fault
    case 403:
    case 407:
    case 408:
    case 413:
    case 429:
        return CallOutcome::TryAgain;
    default:
        return status >= 400 && status < 500 && ownCode ? CallOutcome::Refused : CallOutcome::TryAgain;
    }
}

BackSyncDBService::BackSyncDBService(KVAPI *api, AppEnv *env, QObject *parent)
    : ISyncDBService(env, parent), m_api(api), m_clock([] { return VersionClock::wallNow(); }),
      m_retryClock([] { return QDeadlineTimer::current().deadline() / 1000; })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BackSyncDBService::update);
    connect(&env->isOnline, &PrivateEnvVariable::changed, this, [this] { run(); });
}

BackSyncDBService::~BackSyncDBService()
{
    // The steps still to come die with this object; a table write under way
    // posts to it and must end first.
    m_active = false;
    m_timer.stop();
    ++m_job;
    waitForWrites();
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

struct BackSyncDBService::ExchangePass
{
    quint64 job = 0;
    SyncConfig config;
    // Whether the rows are held ones, sent again in a retry.
    bool retrying = false;
    // Whether the back office took the request.
    bool succeeded = false;
    // The write that holds the row the back office refused for its size.
    QFuture<void> holding = QtFuture::makeReadyFuture();
    // The journal id of the last row sent.
    qint64 lastId = 0;
    int attempted = 0;
    QList<QString> uuids;
    QStringList tables;
    int superseded = 0;
    // Superseded by the rows written as the reply arrived (on the pool).
    std::atomic<int> arrivedSuperseded = 0;
    // The last share of the reply told to staff, in percent (on the pool).
    int percentTold = -1;
    qint64 sentAt = 0;
    // Runs from the moment the request left: how long the answer took.
    QElapsedTimer sent;
    // Whether the back office answered and its rows were being written.
    bool replied = false;
    // The size of the last row sent, as sent.
    qint64 rowBytes = 0;
    // The reply's rows of the order tables, joined and named as they are
    // written (on the pool); settled with the reply's time.
    std::unique_ptr<OrderMoneyMerge> money;
    // The journal's roads: the rows of this request are on the way to the
    // back office until the pass is over (marked or not), and on no other.
    JournalRoad *road = nullptr;
};

// The answer to one queued call: its outcome, and the failure when it failed.
struct BackSyncDBService::CallAnswer
{
    CallOutcome outcome = CallOutcome::Done;
    std::shared_ptr<NetworkException> failure;
};

struct BackSyncDBService::ReplayPass
{
    quint64 job = 0;
    // Calls this pass may still make; rows that need no call do not count.
    int budget = 0;
    // The batch being replayed and whether the journal may hold more.
    QList<Sync> rows;
    bool more = false;
    int marked = 0;
    // Whether the batch is of held calls, replayed again in a retry.
    bool retrying = false;
    // The records of calls refused or deferred in this pass, or waiting: their later calls wait.
    QSet<QString> blocked;
    // The last journal id the pass has read of the ordinary calls.
    qint64 readAfter = 0;
    // Whether a "try again" answer or a call without one has been reported in this pass.
    bool toldTryAgain = false;
    // The calls in a row, each of another record, that got no answer at all.
    int unanswered = 0;
};

QFuture<void> BackSyncDBService::terminalSync(bool send)
{
    if (m_exchangeFuture.isFinished())
        m_exchangeFuture = exchange(send);
    return m_exchangeFuture;
}

QFuture<void> BackSyncDBService::httpSync(bool send)
{
    if (m_replayFuture.isFinished())
        m_replayFuture = replay(send);
    return m_replayFuture;
}

void BackSyncDBService::update()
{
    const quint64 job = m_job;
    FutureRelay::to(this, terminalSync(sendEnabled)).then([this, job] {
        if (job == m_job && env->isOnline.get())
            armTimer();
    });
    httpSync(sendEnabled);
}

void BackSyncDBService::armTimer()
{
    // Offline the cycle rests: a timer left armed would hold off the cycle
    // that going online again starts at once.
    if (m_active && env->isOnline.get())
        m_timer.start(env->syncConfig.get().http_sync_ms);
}

void BackSyncDBService::run()
{
    m_active = true;
    if (!env->isOnline.get()) {
        m_timer.stop();
        releaseOffline();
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

void BackSyncDBService::releaseOffline()
{
    // A first synchronisation that has not ended (nothing came yet, or its
    // reply broke off part-way) left the point database half-written: part of
    // the staff, the menu and the orders. Nobody signs in on it; the first
    // synchronisation waits on, and the online check starts the next attempt.
    // Only a whole one stores the back office's time.
    if (m_waitingFirstSync.load() && env->lastUpdate.get() <= 0) {
        KV_LOG(LogWarning, "BackSyncDBService::releaseOffline",
               "[SYNC] op=firstSync status=held reason=offline_without_data");
        return;
    }
    m_firstSuccessPending = false;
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
    // The next start tries the held rows and the waiting calls at once; an
    // online flip (a run() alone) keeps their clocks.
    m_heldRows.restart();
    m_heldCalls.restart();
    m_callBackOff.clear();
    // The passes under way end at their next step; a run() from now on starts new ones.
    ++m_job;
    m_exchangeFuture = QFuture<void>();
    m_replayFuture = QFuture<void>();
    waitForWrites();
}

void BackSyncDBService::checkJob(quint64 job) const
{
    if (job != m_job)
        throw JobCancelled();
}

void BackSyncDBService::emitForJob(quint64 job, std::function<void()> emission)
{
    QMetaObject::invokeMethod(
        this,
        [this, job, emission = std::move(emission)] {
            if (job == m_job)
                emission();
        },
        Qt::QueuedConnection);
}

QFuture<void> BackSyncDBService::track(QFuture<void> write)
{
    m_writes.removeIf([](const QFuture<void> &done) { return done.isFinished(); });
    m_writes << write;
    return write;
}

void BackSyncDBService::waitForWrites()
{
    // Database work only: it never waits for the main thread, so a plain wait ends.
    for (QFuture<void> &write : m_writes) {
        try {
            write.waitForFinished();
        } catch (...) {
            // Its own pass reports it, if that pass is still wanted.
        }
    }
    m_writes.clear();
}

void BackSyncDBService::forceSync()
{
    m_timer.stop();
    update();
}

QFuture<void> BackSyncDBService::lastCycle()
{
    if (!env->isOnline.get())
        return QtFuture::makeReadyFuture();
    m_timer.stop();
    return FutureRelay::to(this, terminalSync(sendEnabled))
        .then([this] { return FutureRelay::to(this, httpSync(sendEnabled)); })
        .unwrap();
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
    return FutureRelay::to(this, terminalSync(true)).then([this] { return FutureRelay::to(this, httpSync(true)); }).unwrap();
}

void BackSyncDBService::waitTurningEvents(const QFuture<void> &future)
{
    // The passes go on in continuations on this thread: its event loop must
    // keep turning while they run.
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

QFuture<void> BackSyncDBService::exchange(bool send)
{
    const ExchangeState pass = newExchangePass(env->syncConfig.get());
    if (!pass->config.enabled)
        return QtFuture::makeReadyFuture();
    if (!send)
        return sendExchange(pass, QtFuture::makeReadyFuture<QList<Sync>>(QList<Sync>()));
    const int limit = m_batch.effective(pass->config.rows_to_sent);
    QFuture<void> ordinary = sendExchange(pass, env->syncModel.nextForBackOffice(QStringLiteral("sync"), limit));
    // The held rows come after the ordinary ones, never in their way.
    return FutureRelay::to(this, ordinary)
        .then([this, pass] {
            if (pass->job != m_job || !pass->succeeded)
                return QtFuture::makeReadyFuture();
            return retryHeldRows(pass->job, pass->config, pass->config.rows_to_sent);
        })
        .unwrap()
        .onFailed([this, job = pass->job] {
            // A failed read of the held rows ends the retry as a failed exchange ends.
            if (job == m_job)
                unlessCancelled(std::current_exception(), [this](const AppException &e) { reportSyncError(e); });
        });
}

BackSyncDBService::ExchangeState BackSyncDBService::newExchangePass(const SyncConfig &config) const
{
    auto pass = std::make_shared<ExchangePass>();
    pass->job = m_job;
    pass->config = config;
    pass->money = std::make_unique<OrderMoneyMerge>(env, nullptr);
    return pass;
}

QFuture<void> BackSyncDBService::sendExchange(const ExchangeState &pass, const QFuture<QList<Sync>> &rows)
{
    // Database and network work end elsewhere; each such future comes over to
    // this thread (FutureRelay::to) before a step is attached to it, so every
    // step runs here while the service lives, and none once it is gone.
    return FutureRelay::to(this, rows)
        .then([this, pass](const QList<Sync> &batch) { return FutureRelay::to(this, requestExchange(pass, batch)); })
        .unwrap()
        .then([this, pass](const QJsonObject &reply) { return writeReply(pass, reply); })
        .unwrap()
        .then([this, pass](qint64 timestamp) { return markExchanged(pass, timestamp); })
        .unwrap()
        .then([this, pass] { exchangeDone(pass); })
        .onFailed([this, pass] { exchangeFailed(pass, std::current_exception()); })
        // A row being held is written before the pass ends, so that the next
        // read leaves it out instead of spending its batch on it. A failed
        // write is logged by the journal; the row stays unsent. The step after
        // onFailed runs on a cancellation too, also the one a relay makes when
        // this service is gone: the guard is read on this service's thread.
        .then([guard = QPointer<QObject>(this), pass] {
            if (!guard)
                return QtFuture::makeReadyFuture();
            // Marked or not, the rows of the request are free for any road again.
            if (pass->road)
                pass->road->leave(pass->uuids, JournalRoad::Place::ToBackOffice);
            return FutureRelay::to(guard.data(), pass->holding);
        })
        .unwrap()
        .onFailed([] {});
}

QFuture<void> BackSyncDBService::retryHeldRows(quint64 job, const SyncConfig &config, int budget)
{
    if (job != m_job || budget <= 0 || !m_heldRows.begin(m_retryClock()))
        return QtFuture::makeReadyFuture();
    QFuture<QList<Sync>> next = env->syncModel.nextForBackOffice(QStringLiteral("sync"), 1, m_heldRows.after());
    return FutureRelay::to(this, next)
        .then([this, job, config, budget](const QList<Sync> &held) {
            if (job != m_job)
                return QtFuture::makeReadyFuture();
            if (held.isEmpty()) {
                m_heldRows.end(m_retryClock());
                return QtFuture::makeReadyFuture();
            }
            // Alone: a held row was refused as the only row of its request.
            const ExchangeState pass = newExchangePass(config);
            pass->retrying = true;
            QFuture<void> sent = sendExchange(pass, QtFuture::makeReadyFuture<QList<Sync>>(QList<Sync>(held)));
            // Taken, the next held row follows at once; refused again (or no
            // answer), the round goes on from there in a later cycle.
            return FutureRelay::to(this, sent)
                .then([this, pass, budget] {
                    if (!pass->succeeded)
                        return QtFuture::makeReadyFuture();
                    return retryHeldRows(pass->job, pass->config, budget - 1);
                })
                .unwrap();
        })
        .unwrap();
}

QFuture<QJsonObject> BackSyncDBService::requestExchange(const ExchangeState &pass, const QList<Sync> &rows)
{
    checkJob(pass->job);
    QJsonArray body;
    // A row on its way to the master is that road's; the rows taken and not
    // sent in this request are free again at once.
    pass->road = &env->syncModel.road();
    const QList<Sync> taken = pass->road->take(rows, JournalRoad::Event::ExchangeTakes);
    for (const Sync &row : taken) {
        if (m_settingAside.contains(row.uuid))
            continue;
        QJsonObject fields = row.body;
        fields.insert(QStringLiteral("updated_by"), row.updated_by);
        const QJsonObject element{{QStringLiteral("table"), row.name}, {QStringLiteral("fields"), fields}};
        // A row as large as one refused alone goes alone: the batch ends before it.
        const qint64 bytes = QJsonDocument(element).toJson(QJsonDocument::Compact).size();
        const bool alone = m_batch.goesAlone(bytes);
        if (alone && !body.isEmpty())
            break;
        body.append(element);
        pass->uuids << row.uuid;
        pass->tables << row.name;
        pass->lastId = row.id;
        pass->rowBytes = bytes;
        if (alone)
            break;
    }
    pass->attempted = int(pass->uuids.size());
    QList<QString> notSent;
    for (const Sync &row : taken) {
        if (!pass->uuids.contains(row.uuid))
            notSent << row.uuid;
    }
    pass->road->leave(notSent, JournalRoad::Place::ToBackOffice);
    if (!env->isOnline.get()) {
        releaseOffline();
        throw AppException();
    }
    const qlonglong updateAt = env->lastUpdate.get() - pass->config.http_sync_ms / 1000;
    pass->sentAt = m_clock();
    pass->sent.start();
    // The reply is written as it arrives, a batch of rows at a time, never held whole.
    auto arrived = std::make_shared<SyncReplyStream>(
        [this, pass](const QString &table, const QJsonArray &batch, bool first, bool last) {
            writeArrivedRows(pass, table, batch, first, last);
        },
        [this, guard = QPointer<QObject>(this)](std::function<void()> work) {
            // A plain pool task, as every write of the pass; stop() waits for it.
            if (guard)
                track(AsyncSQLQuery::run(std::move(work)));
        },
        [this, job = pass->job] { return job == m_job; },
        [this, pass](qint64 read, qint64 announced) { reportArrival(pass, read, announced); });
    return m_api->streamSyncDB(body, updateAt, downloadTables(), pass->config.http_sync_timeout_ms, arrived);
}

QFuture<qint64> BackSyncDBService::writeReply(const ExchangeState &pass, const QJsonObject &reply)
{
    checkJob(pass->job);
    pass->replied = true;
    const QJsonObject tables = reply.value(QLatin1String("tables")).toObject();
    const qint64 timestamp = wholeNumber(reply.value(QLatin1String("timestamp")));
    // The back office's time of its answer sets the clock of this terminal's
    // versions; an offset that moved is kept for the next start.
    const std::optional<qint64> keptOffset =
        VersionClock::measure(timestamp, pass->sent.elapsed()) ? std::optional(VersionClock::offset()) : std::nullopt;
    const quint64 job = pass->job;
    // A plain pool task: `stop()` waits for it on the main thread, where a
    // task not yet started would otherwise be run by the waiting thread.
    QFuture<void> written = AsyncSQLQuery::run([this, pass, job, tables, timestamp, keptOffset] {
        pass->superseded = pass->arrivedSuperseded.load() + writeTables(job, tables, *pass->money);
        // The orders the reply named are settled with the reply's time, in
        // one transaction: until both are stored the back office sends the
        // same rows again, which name the same orders.
        ImmediateTransaction transaction(ThreadConnectionRegistry::instance()->database());
        pass->money->settle();
        if (timestamp != 0)
            ENVRepo::insertENV(QStringLiteral("last_update"), timestamp);
        if (keptOffset)
            ENVRepo::insertENV(QString::fromLatin1(VersionClock::KeptOffsetKey), *keptOffset);
        transaction.commit();
    });
    return FutureRelay::to(this, track(written)).then([timestamp] { return timestamp; });
}

QFuture<void> BackSyncDBService::markExchanged(const ExchangeState &pass, qint64 timestamp)
{
    checkJob(pass->job);
    storeTimestamp(timestamp, pass->sentAt);
    // The journal counts again once the rows are marked: rows the reply
    // superseded, or a removal made meanwhile dropped, are counted as they are.
    return FutureRelay::to(this, track(env->syncModel.synced(pass->uuids)));
}

void BackSyncDBService::exchangeDone(const ExchangeState &pass)
{
    if (pass->job != m_job)
        return;
    pass->succeeded = true;
    m_syncErrorCount = 0;
    if (pass->attempted == 1)
        m_batch.rowTaken(pass->rowBytes);
    if (pass->retrying) {
        KV_LOG(LogDebug, "BackSyncDBService::terminalSync",
               "[SYNC] op=retry status=ok uuid=" << pass->uuids.value(0));
        m_heldRows.tried(pass->lastId, false);
        return;
    }
    const int rowsToSent = pass->config.rows_to_sent;
    const int before = m_batch.effective(rowsToSent);
    m_batch.recordSent(pass->attempted, rowsToSent);
    if (const int after = m_batch.effective(rowsToSent); after != before)
        KV_LOG(LogDebug, "BackSyncDBService::terminalSync", "[SYNC] op=batch status=grow rows=" << after);
    KV_LOG(LogDebug, "BackSyncDBService::terminalSync", "[SYNC] op=sent status=ok");
    Q_EMIT syncFinished();
    m_firstSuccessPending = false;
    releaseFirstSync();
    Q_EMIT timeout(pass->config.http_sync_ms);
}

void BackSyncDBService::exchangeFailed(const ExchangeState &pass, std::exception_ptr failure)
{
    if (pass->job != m_job)
        return;
    // Tables of the reply written before the failure may have superseded rows.
    if (pass->replied)
        static_cast<void>(env->syncModel.update());
    unlessCancelled(failure, [&](const AppException &e) {
        const auto *network = dynamic_cast<const NetworkException *>(&e);
        const bool tooLarge = network && network->isRequestTooLarge();
        if (tooLarge && pass->attempted == 1) {
            // Told by the hold itself; the rows behind it are not held up.
            holdTooLarge(pass);
            return;
        }
        if (network && (network->isTransient() || tooLarge)) {
            m_batch.shrink(pass->attempted);
            KV_LOG(LogWarning, "BackSyncDBService::terminalSync",
                   "[SYNC] op=batch status=shrink rows=" << m_batch.effective(pass->config.rows_to_sent));
        }
        reportSyncError(e);
    });
}

void BackSyncDBService::holdTooLarge(const ExchangeState &pass)
{
    const QString table = pass->tables.first();
    const QString uuid = pass->uuids.first();
    KV_LOG(LogWarning, "BackSyncDBService::terminalSync",
           "[SYNC] op=sent status=refused reason=too-large table=" << table << " uuid=" << uuid
                                                                    << " retry=" << pass->retrying);
    if (pass->retrying) {
        // Held already: the round goes on with the rows after it, in a later cycle.
        m_heldRows.tried(pass->lastId, true);
        return;
    }
    // The refusal was this row's, not the batch's: the rows behind it go at
    // the full batch size from the next exchange on.
    m_batch.rowRefused(pass->rowBytes);
    KV_LOG(LogDebug, "BackSyncDBService::terminalSync",
           "[SYNC] op=batch status=restore rows=" << m_batch.effective(pass->config.rows_to_sent));
    // Until the row is marked, a pass that reads it again leaves it out.
    m_settingAside.insert(uuid);
    const quint64 job = pass->job;
    QFuture<bool> held = env->syncModel.hold(QStringLiteral("sync"), uuid);
    pass->holding = track(QFuture<void>(held));
    FutureRelay::whenFinished(this, pass->holding, [this, uuid, table, job, held](const QFuture<void> &) {
        m_settingAside.remove(uuid);
        // Told once: when the row becomes held, never when a retry holds it again.
        if (job == m_job && !held.isCanceled() && held.isResultReadyAt(0) && held.result())
            Q_EMIT push(PushFailure,
                        tr("Изменение таблицы «%1» слишком велико для бэк-офиса и будет отправлено позже").arg(table),
                        false);
    });
}

int BackSyncDBService::writeTables(quint64 job, const QJsonObject &tables, OrderMoneyMerge &money)
{
    int superseded = 0;
    // QJsonObject iterates its keys in ascending order.
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        const QString &table = it.key();
        if (!SyncTables::has(table, SyncTables::BackOffice) || !it.value().isArray())
            continue;
        const QJsonArray rows = it.value().toArray();
        if (rows.isEmpty())
            continue;
        emitForJob(job, [this, table] { Q_EMIT tableSyncing(table); });
        superseded += updateTable(job, table, rows, money);
        emitForJob(job, [this, table] { Q_EMIT tableSynced(table); });
    }
    return superseded;
}

void BackSyncDBService::writeArrivedRows(const ExchangeState &pass, const QString &table, const QJsonArray &rows,
                                         bool first, bool last)
{
    if (!SyncTables::has(table, SyncTables::BackOffice))
        return;
    const quint64 job = pass->job;
    if (first)
        emitForJob(job, [this, table] { Q_EMIT tableSyncing(table); });
    pass->arrivedSuperseded += updateTable(job, table, rows, *pass->money);
    if (last)
        emitForJob(job, [this, table] { Q_EMIT tableSynced(table); });
}

void BackSyncDBService::reportArrival(const ExchangeState &pass, qint64 read, qint64 announced)
{
    // A reply of one cycle comes at once: only a large one (a first
    // synchronisation) is worth following.
    if (announced < ProgressFromBytes)
        return;
    const int percent = int(std::min<qint64>(100, read * 100 / announced));
    if (percent == std::exchange(pass->percentTold, percent))
        return;
    emitForJob(pass->job, [this, percent] { Q_EMIT syncProgress(percent); });
}

int BackSyncDBService::updateTable(quint64 job, const QString &table, const QJsonArray &rows, OrderMoneyMerge &money)
{
    try {
        // The back office's rows never undo a newer change of this terminal it
        // has not confirmed yet; a change they do replace is told, once.
        QList<ReplacedChange> replaced;
        const int superseded = TablesUpdater::writeRows(table, rows, TablesUpdater::Unconfirmed::KeepNewer, &money, &replaced);
        for (const ReplacedChange &change : std::as_const(replaced))
            emitForJob(job, [this, text = change.notice()] { Q_EMIT push(PushNotice, text, false); });
        return superseded;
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

QFuture<void> BackSyncDBService::replay(bool send)
{
    auto pass = std::make_shared<ReplayPass>();
    pass->job = m_job;
    const SyncConfig config = env->syncConfig.get();
    if (!config.enabled)
        return QtFuture::makeReadyFuture();
    pass->budget = send ? config.rows_to_sent : 0;
    return FutureRelay::to(this, replayBatch(pass))
        .then([this, pass] { return replayHeld(pass); })
        .unwrap()
        .then([this, pass] { replayDone(pass); })
        .onFailed([this, pass] { replayFailed(pass, std::current_exception()); });
}

QFuture<void> BackSyncDBService::replayHeld(const ReplayState &pass)
{
    checkJob(pass->job);
    if (pass->budget <= 0 || !m_heldCalls.begin(m_retryClock()))
        return QtFuture::makeReadyFuture();
    pass->retrying = true;
    return replayBatch(pass);
}

QFuture<void> BackSyncDBService::replayBatch(const ReplayState &pass)
{
    const int limit = pass->budget;
    if (limit <= 0)
        return QtFuture::makeReadyFuture();
    const bool retrying = pass->retrying;
    const QString journal = QStringLiteral("http_sync");
    // Rows skipped (their record waits) are not read again in the pass.
    QFuture<QList<Sync>> read = retrying ? env->syncModel.nextForBackOffice(journal, limit, m_heldCalls.after())
                                         : env->syncModel.nextForBackOffice(journal, limit, SyncModel::NoRetry, pass->readAfter);
    return FutureRelay::to(this, read)
        .then([this, pass, limit, retrying](const QList<Sync> &rows) {
            checkJob(pass->job);
            if (retrying && rows.isEmpty()) {
                // Every held call has been tried once in this round.
                m_heldCalls.end(m_retryClock());
                return QtFuture::makeReadyFuture();
            }
            pass->rows.clear();
            for (const Sync &row : rows)
                pass->readAfter = std::max(pass->readAfter, row.id);
            if (retrying) {
                // Held calls in journal order, the round's place kept after each.
                pass->rows = rows;
            } else {
                // Resources in ascending key order, the calls of one resource in journal order.
                QMap<QString, QList<Sync>> grouped;
                for (const Sync &row : rows)
                    grouped[row.name] << row;
                for (const QList<Sync> &resource : std::as_const(grouped))
                    pass->rows << resource;
            }
            pass->more = retrying || rows.size() == limit;
            return FutureRelay::to(this, replayRow(pass, 0));
        })
        .unwrap();
}

QFuture<void> BackSyncDBService::replayRow(const ReplayState &pass, qsizetype index)
{
    // A batch of rows that needed no call has not used up the pass: the next one is read.
    if (index == pass->rows.size())
        return pass->more ? replayBatch(pass) : QtFuture::makeReadyFuture();
    const Sync row = pass->rows.at(index);
    const QString record = recordKey(row);
    if (pass->blocked.contains(record) || m_callBackOff.waiting(record, m_retryClock())) {
        // A call of its record was refused or is to be made again later: it waits behind that one.
        pass->blocked.insert(record);
        if (pass->retrying)
            m_heldCalls.tried(row.id, false);
        return replayRow(pass, index + 1);
    }
    // A flow calling the back office about the same record goes first; this
    // call and the ones after it wait for the next cycle, so that their order holds.
    auto turn = std::make_shared<RecordTurn>(RecordTurn::tryTake(row.entity_uuid));
    if (!turn->held()) {
        KV_LOG(LogDebug, "BackSyncDBService::httpSync",
               "[SYNC][HTTP] op=replay status=deferred reason=record-busy uuid=" << row.uuid);
        return QtFuture::makeReadyFuture();
    }
    // The row was read before the turn was taken: a later call may have made
    // it needless since. A call that leaves marks its record first, in one
    // place for every resource: the back office may hold it from now on.
    const QFuture<bool> taken = SyncRepo::takeHttpCall(row.uuid, leavesForBackOffice(row));
    track(QFuture<void>(taken));
    return FutureRelay::to(this, taken)
        .then([this, pass, row](bool unsent) {
            checkJob(pass->job);
            return FutureRelay::to(this, unsent ? replayCall(pass, row) : QtFuture::makeReadyFuture());
        })
        .unwrap()
        .then([this, pass, index, turn, id = row.id] {
            turn->release();
            checkJob(pass->job);
            if (pass->retrying)
                m_heldCalls.tried(id, false);
            return FutureRelay::to(this, replayRow(pass, index + 1));
        })
        .unwrap();
}

QFuture<void> BackSyncDBService::replayCall(const ReplayState &pass, const Sync &row)
{
    QJsonObject body = row.body;
    const QString operation = body.take(QLatin1String("type_operation")).toString();
    // Documents are addressed by their back-office id; a row without one (the
    // queued calls on orders) by its uuid.
    const qint64 numericId = body.value(QLatin1String("id")).toInteger();
    const QString id = numericId > 0 ? QString::number(numericId) : body.value(QLatin1String("uuid")).toString();
    const QString path = httpEndpoints().value(row.name);
    std::optional<QFuture<QJsonObject>> call;
    if (!path.isEmpty())
        call = restCall(m_api, operation, body, path, id);
    QFuture<CallAnswer> sent;
    if (call) {
        --pass->budget;
        sent = call->then([](const QJsonObject &) { return CallAnswer{}; }).onFailed([](const NetworkException &e) {
            return CallAnswer{callOutcome(e), std::shared_ptr<NetworkException>(e.clone())};
        });
    } else {
        // No version of the back office takes it: done, or it would hold up the journal.
        KV_LOG(LogWarning, "BackSyncDBService::httpSync",
               "[SYNC][HTTP] op=replay status=skipped name=" << row.name << " operation=" << operation
                                                             << " uuid=" << row.uuid);
        sent = QtFuture::makeReadyFuture(CallAnswer{});
    }
    return FutureRelay::to(this, sent)
        .then([this, pass, row](const CallAnswer &answer) {
            checkJob(pass->job);
            return settleCall(pass, row, answer);
        })
        .unwrap();
}

QFuture<void> BackSyncDBService::settleCall(const ReplayState &pass, const Sync &row, const CallAnswer &answer)
{
    if (answer.outcome != CallOutcome::NoAnswer)
        pass->unanswered = 0;
    switch (answer.outcome) {
    case CallOutcome::Done:
        m_callBackOff.settled(recordKey(row));
        return FutureRelay::to(this, track(env->syncModel.httpSynced({row.uuid}))).then([pass] { ++pass->marked; });
    case CallOutcome::Refused:
        m_callBackOff.settled(recordKey(row));
        return holdRefusedCall(pass, row, answer.failure->text());
    case CallOutcome::TryAgain:
        deferCall(pass, row, answer);
        return QtFuture::makeReadyFuture();
    case CallOutcome::NoAnswer:
        break;
    }
    deferCall(pass, row, answer);
    if (++pass->unanswered < UnansweredBeforeLinkCheck)
        return QtFuture::makeReadyFuture();
    return checkLink(pass);
}

QFuture<void> BackSyncDBService::checkLink(const ReplayState &pass)
{
    // Calls of different records in a row went unanswered: the link itself is
    // asked. Answered, only their paths are silent and the pass goes on; else
    // the pass ends, reported as failed (the failed check counts toward going
    // offline), since every later call would meet the same link.
    return FutureRelay::to(this, m_api->requestLinkCheck()).then([this, pass](const QJsonObject &) {
        checkJob(pass->job);
        pass->unanswered = 0;
        KV_LOG(LogDebug, "BackSyncDBService::httpSync", "[SYNC][HTTP] op=linkCheck status=ok");
    });
}

void BackSyncDBService::deferCall(const ReplayState &pass, const Sync &row, const CallAnswer &answer)
{
    const QString record = recordKey(row);
    pass->blocked.insert(record);
    m_callBackOff.failed(record, m_retryClock());
    KV_LOG(LogWarning, "BackSyncDBService::httpSync",
           "[SYNC][HTTP] op=replay status=deferred name=" << row.name << " uuid=" << row.uuid
                                                          << " entity=" << row.entity_uuid
                                                          << " http=" << answer.failure->replyStatus
                                                          << " msg=" << answer.failure->text());
    // Told as a failed pass was: once a pass, by the same counting rule.
    if (!std::exchange(pass->toldTryAgain, true))
        reportHttpError(*answer.failure);
}

QFuture<void> BackSyncDBService::holdRefusedCall(const ReplayState &pass, const Sync &row, const QString &reason)
{
    KV_LOG(LogWarning, "BackSyncDBService::httpSync",
           "[SYNC][HTTP] op=replay status=refused name=" << row.name << " uuid=" << row.uuid
                                                         << " entity=" << row.entity_uuid << " msg=" << reason
                                                         << " retry=" << pass->retrying);
    pass->blocked.insert(recordKey(row));
    if (pass->retrying)
        m_heldCalls.tried(row.id, true);
    QFuture<bool> held = env->syncModel.hold(QStringLiteral("http_sync"), row.uuid);
    track(QFuture<void>(held));
    return FutureRelay::to(this, held).then([this, pass, name = row.name, reason](bool newlyHeld) {
        checkJob(pass->job);
        // Told once: when the call becomes held, never when a retry holds it again.
        if (newlyHeld)
            pushHttpFailure(reason, name);
    });
}

void BackSyncDBService::replayDone(const ReplayState &pass)
{
    if (pass->job != m_job)
        return;
    // A pass in which a call was deferred has been counted as a failed one.
    if (!pass->toldTryAgain)
        m_httpErrorCount = 0;
    KV_LOG(LogDebug, "BackSyncDBService::httpSync", "[SYNC][HTTP] op=sent status=ok");
    if (pass->marked > 0)
        Q_EMIT httpSyncFinished();
}

void BackSyncDBService::replayFailed(const ReplayState &pass, std::exception_ptr failure)
{
    if (pass->job != m_job)
        return;
    // A pass that has already told of a deferred call is counted once.
    unlessCancelled(failure, [this, pass](const AppException &e) {
        reportHttpError(e, !std::exchange(pass->toldTryAgain, true));
    });
    if (pass->marked > 0)
        Q_EMIT httpSyncFinished();
}

void BackSyncDBService::reportHttpError(const AppException &e, bool count)
{
    const auto *network = dynamic_cast<const NetworkException *>(&e);
    KV_LOG(LogWarning, "BackSyncDBService::httpSync",
           "[SYNC][HTTP] op=sent status=error msg=" << e.text() << " desc=" << e.description()
                                                    << " http=" << (network ? network->httpStatus : 0));
    if (!count)
        return;
    if (!isBackOfficeAnswer(e)) {
        if (++m_httpErrorCount <= FailuresBeforeNotice)
            return;
        m_httpErrorCount = 0;
    }
    pushHttpFailure(e.text(), e.description());
}

void BackSyncDBService::pushHttpFailure(const QString &text, const QString &description)
{
    Q_EMIT push(PushFailure, tr("Не удалось синхронизировать http-данные: %1 \n %2").arg(text, description), false);
}

QFuture<QJsonObject> BackSyncDBService::httpRequestFuture(const QJsonObject &request)
{
    // Issued from here; the reply completes the future, nobody waits for it.
    const QStringList keys = request.keys();
    const QString path = keys.isEmpty() ? QString() : httpEndpoints().value(keys.first());
    const QJsonValue value = keys.isEmpty() ? QJsonValue() : request.value(keys.first());
    if (path.isEmpty() || !value.isObject())
        return QtFuture::makeReadyFuture(QJsonObject());
    QJsonObject body = value.toObject();
    const QString operation = body.take(QLatin1String("type_operation")).toString();
    std::optional<QFuture<QJsonObject>> call =
        restCall(m_api, operation, body, path, body.value(QLatin1String("uuid")).toString());
    return call ? *call : QtFuture::makeReadyFuture(QJsonObject());
}

// ---- the peers' changes ------------------------------------------------------------

void BackSyncDBService::insertBackSync(const QJsonObject &changes)
{
    // Nobody waits for the task: it logs its own failure.
    static_cast<void>(IncomingChanges::journalForBackOffice(&env->syncModel, changes));
}
