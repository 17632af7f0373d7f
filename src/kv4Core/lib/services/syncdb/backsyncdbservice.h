#pragma once

#include "services/env/syncbatchsize.h"
#include "services/syncdb/heldretryschedule.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/recordbackoff.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class AppEnv;
class AppException;
class KVAPI;
class NetworkException;
class OrderMoneyMerge;
class SyncConfig;
class SyncModel;
class Sync;

// Keeps the point database in step with the back office. Each cycle, paced by
// a single-shot timer ("http_sync_ms" after the end of the previous exchange),
// runs two passes: the exchange, which sends the unsent `sync` journal rows to
// "/v2/sync-db" in journal order and writes the tables the back office
// returns, and the replay, which sends the queued REST calls of `http_sync`
// one after the other. At most one exchange and one replay run at a time; a
// request made while a pass runs joins it.
//
// A pass is a job on the main thread: each step is a continuation of the one
// before, the requests are issued and answered there, and the pool does the
// database work only (reading the journal, writing the tables, marking rows)
// without ever waiting for a reply. `stop()` cancels the jobs: no step of
// theirs runs any more, no signal of theirs is emitted, and only a database
// write already under way is waited for.
//
// A journal row is marked sent only after the back office accepted it, and a
// queued call is marked done right after its own call succeeded, so a kill at
// any moment loses nothing and a repeat is at most the one row in flight.
//
// A change leaves the journal only when the back office took it or a newer
// row of its replaced it. A journal row refused for its size when sent alone,
// and a queued call the back office refuses for good (400, 404, 409, 410, and
// any other 4xx carrying the back office's own code), is held: still counted
// as unsent, told to the staff once (with its table or resource), and left
// behind the rows that can go, while the later rows of its own record wait
// behind it so that a record's changes arrive in order. The ordinary rows of
// a journal go first in every cycle; the held ones are tried after them, on
// their own clock (HeldRetrySchedule: each held record at most once per
// interval, one journal row a request, the round going on where it stopped;
// a start begins a round at once, an online flip does not).
//
// A queued call answered "try again" (no answer, 408, 413, 429, 5xx, a 422
// without the back office's own code, a 401 or 403 without one) keeps its
// record's later calls behind it and makes the record wait (RecordBackOff),
// while the calls of other records go on; so does a call that got no answer
// at all (a dropped connection, a time-out). Only when calls of two records
// in a row get none is the link itself checked, with the cheapest request:
// if that fails too, the pass ends, and only that check counts toward going
// offline, never a call about one record.
// Whatever a pass throws ends that pass with a reported error; the cycle goes
// on. After `stop()` no pass re-arms the timer.
//
// The first synchronisation is released once between two stops: at once when
// the terminal already holds the data of a whole one (the back office's time
// stored), offline or not; otherwise when the first exchange succeeds. An
// offline terminal whose first synchronisation has not ended (none yet, or one
// that broke off part-way) is never released onto its half-written database.
class BackSyncDBService : public ISyncDBService
{
    Q_OBJECT
    Q_PROPERTY(bool waitingFirstSync READ waitingFirstSync NOTIFY waitingFirstSyncChanged)
public:
    // Seconds since the epoch, as the device clock tells them.
    using Clock = std::function<qint64()>;

    BackSyncDBService(KVAPI *api, AppEnv *env, QObject *parent = nullptr);
    // Cancels the passes and waits for a database write still under way.
    ~BackSyncDBService() override;

    // The device clock the skew check reads; replaceable for tests.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The steady clock (seconds) that paces the retries of held rows, unmoved
    // when the device clock is set; replaceable for tests.
    void setRetryClock(Clock clock) { m_retryClock = std::move(clock); }

    bool waitingFirstSync() const { return m_waitingFirstSync.load(); }
    // The environment's online flag.
    bool isConnected() const override;
    // One REST call on the pool: {resource key: {"type_operation", ["uuid"], fields}}.
    // Yields the reply object, or an empty object for an unknown key or operation.
    QFuture<QJsonObject> httpRequestFuture(const QJsonObject &request) override;

    // A blocking cycle on the calling (main) thread, which keeps turning its
    // event loop so that the requests can be answered; the future returned has
    // already finished. Nothing while offline. For tests and the peer-terminal
    // tool only: the application itself never waits in a loop of its own.
    QFuture<void> forceSyncAndWait();
    // The cycle of a quit: exchange, then replay, with the send switch as set;
    // the timer stopped and left so. Finishes when both have; at once offline.
    QFuture<void> lastCycle();
    // Exchange, then replay, both sending; the timer is left alone.
    QFuture<void> forciblySync();
    // Starts the exchange or joins the running one.
    QFuture<void> terminalSync(bool send);
    // Starts the replay or joins the running one.
    QFuture<void> httpSync(bool send);

    // The tables asked for and accepted in the exchange, in ascending order (from the catalogue).
    static const QStringList &downloadTables();
    // The REST resources of the replay: resource key to path.
    static const QMap<QString, QString> &httpEndpoints();
    // The tables whose peer changes are journalled for the back office, in order.
    static const QStringList &backTables();

    // The skew past which the device clock is reported wrong, in seconds.
    static constexpr qint64 MaxClockSkewSeconds = 300;
    // The announced length of a reply from which its progress is told, in bytes.
    static constexpr qint64 ProgressFromBytes = 256 * 1024;
    // Unshown failures of the exchange or the replay after which one is shown.
    static constexpr int FailuresBeforeNotice = 4;
    // Calls in a row without an answer after which the replay checks the link.
    static constexpr int UnansweredBeforeLinkCheck = 2;
    // The bounds of the interval between two retries of the held rows, in seconds.
    static constexpr qint64 FirstHeldRetrySeconds = HeldRetrySchedule::FirstIntervalSeconds;
    static constexpr qint64 MaxHeldRetrySeconds = HeldRetrySchedule::MaxIntervalSeconds;

Q_SIGNALS:
    void syncError(QString error);
    void timeout(int sec);
    void httpSyncFinished();
    void waitingFirstSyncChanged();

public Q_SLOTS:
    void update();
    void run() override;
    void stop() override;
    void forceSync() override;
    // Journals the rows of the peers' change set for the back office (on the pool).
    void insertBackSync(const QJsonObject &changes);


private:
    struct ExchangePass;
    struct ReplayPass;
    struct CallAnswer;
    // What an answer to a queued call asks of the replay.
    enum class CallOutcome {
        Done,
        // Sent again as it is, the call would be refused again: held with its record.
        Refused,
        // The back office answered "not now": the record waits, the other records go on.
        TryAgain,
        // No answer at all: the record waits; a second in a row checks the link.
        NoAnswer,
    };
    using ExchangeState = std::shared_ptr<ExchangePass>;
    using ReplayState = std::shared_ptr<ReplayPass>;

    QFuture<void> exchange(bool send);
    ExchangeState newExchangePass(const SyncConfig &config) const;
    // One request of the exchange with the rows read, and its outcome handled.
    QFuture<void> sendExchange(const ExchangeState &pass, const QFuture<QList<Sync>> &rows);
    // The held journal rows due for a retry, each alone, while the back office takes them.
    QFuture<void> retryHeldRows(quint64 job, const SyncConfig &config, int budget);
    QFuture<QJsonObject> requestExchange(const ExchangeState &pass, const QList<Sync> &rows);
    QFuture<qint64> writeReply(const ExchangeState &pass, const QJsonObject &reply);
    QFuture<void> markExchanged(const ExchangeState &pass, qint64 timestamp);
    void exchangeDone(const ExchangeState &pass);
    void exchangeFailed(const ExchangeState &pass, std::exception_ptr failure);
    // Returns how many unsent journal rows the written rows superseded.
    int writeTables(quint64 job, const QJsonObject &tables, OrderMoneyMerge &money);
    // The rows of one table of the reply as they arrive, a batch at a time (on the pool).
    void writeArrivedRows(const ExchangeState &pass, const QString &table, const QJsonArray &rows, bool first,
                          bool last);
    // Tells the staff how much of the reply has been applied, when that changed (on the pool).
    void reportArrival(const ExchangeState &pass, qint64 read, qint64 announced);
    void storeTimestamp(qint64 timestamp, qint64 sentAt);
    // Writes one table of the reply; each change of this terminal it replaced
    // is told to staff, for the pass of `job`.
    // The rows of the order tables are joined and named in `money`.
    int updateTable(quint64 job, const QString &table, const QJsonArray &rows, OrderMoneyMerge &money);
    // A single row the back office refused for its size: held, and told once.
    void holdTooLarge(const ExchangeState &pass);
    void reportSyncError(const AppException &e);

    QFuture<void> replay(bool send);
    // The held calls after the ordinary ones, when a retry of theirs is due.
    QFuture<void> replayHeld(const ReplayState &pass);
    QFuture<void> replayBatch(const ReplayState &pass);
    QFuture<void> replayRow(const ReplayState &pass, qsizetype index);
    // Sends one queued call and marks it sent.
    QFuture<void> replayCall(const ReplayState &pass, const Sync &row);
    void replayDone(const ReplayState &pass);
    void replayFailed(const ReplayState &pass, std::exception_ptr failure);
    // Read from the reply's status as it arrived.
    static CallOutcome callOutcome(const NetworkException &e);
    QFuture<void> settleCall(const ReplayState &pass, const Sync &row, const CallAnswer &answer);
    // A queued call the back office refused for good: held, and told once.
    QFuture<void> holdRefusedCall(const ReplayState &pass, const Sync &row, const QString &reason);
    // A queued call to be made again later: its record waits, the others go on.
    void deferCall(const ReplayState &pass, const Sync &row, const CallAnswer &answer);
    // After calls of different records in a row got no answer: fails the pass when the link is down.
    QFuture<void> checkLink(const ReplayState &pass);
    // Logs the failure; when `count`, counts it toward the notice (or shows one).
    void reportHttpError(const AppException &e, bool count = true);
    void pushHttpFailure(const QString &text, const QString &description);

    // Throws the cancellation of a pass whose job has been stopped.
    void checkJob(quint64 job) const;
    // Emits on the main thread, unless the job has been stopped by then.
    void emitForJob(quint64 job, std::function<void()> emission);
    // Keeps a database write of a pass, so that stop() can wait for it.
    QFuture<void> track(QFuture<void> write);
    void waitForWrites();

    // Offline: the terminal works with what it holds, once a first
    // synchronisation has ended; until then it waits.
    void releaseOffline();
    void releaseFirstSync();
    void releaseForLocalData();
    void armTimer();
    static void waitTurningEvents(const QFuture<void> &future);

    KVAPI *m_api = nullptr;
    QTimer m_timer;
    Clock m_clock;
    Clock m_retryClock;
    std::atomic<bool> m_waitingFirstSync{true};
    std::atomic<bool> m_firstSuccessPending{true};
    // Between run() and stop(): only then may a finished pass re-arm the timer.
    bool m_active = false;
    // The current job; stop() moves it on, which cancels every pass of the one
    // before. Read on the pool too, by a reply being written as it arrives.
    std::atomic<quint64> m_job = 0;
    QList<QFuture<void>> m_writes;
    // Rows refused for their size whose mark is being written.
    QSet<QString> m_settingAside;
    HeldRetrySchedule m_heldRows;
    HeldRetrySchedule m_heldCalls;
    RecordBackOff m_callBackOff;
    QFuture<void> m_exchangeFuture;
    QFuture<void> m_replayFuture;
    int m_syncErrorCount = 0;
    int m_httpErrorCount = 0;
    SyncBatchSize m_batch;
};
