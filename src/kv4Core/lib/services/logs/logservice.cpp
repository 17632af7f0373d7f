#include "logservice.h"

#include "appcore/appenv.h"
#include "services/kvapi/kvapi.h"
#include "services/logs/logwriter.h"
#include "services/rotationdb/retentionsettings.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QDateTime>
#include <QPromise>

namespace {

constexpr int MaxBatchesPerRound = 20;

int pushPeriod(int configured)
{
    if (configured <= 0)
        return LogService::DefaultPushPeriodMs;
    return std::max(configured, int(LogService::MinPushPeriodMs));
}

} // namespace

LogService::LogService(KVAPI *api, AppEnv *env, QObject *parent)
    : ILogService(parent), m_api(api), m_env(env), m_writer(std::make_shared<LogWriter>())
{
    m_storageMinimum = m_env->logConfig.get().enabled ? LogDebug : StorageOff;
    m_timer.setInterval(pushPeriod(m_env->logConfig.get().period_push_ms));
    connect(&m_timer, &QTimer::timeout, this, [this] { pushLogs(); });
    // The records the push sends are the ones the logs database keeps longest.
    m_writer->setKeepLevel(m_env->logConfig.get().push_lvl);
    connect(&m_env->logConfig, &PrivateEnvVariable::changed, this,
            [this] { m_writer->setKeepLevel(m_env->logConfig.get().push_lvl); });
    attach();
}

LogService::~LogService()
{
    detach();
}

void LogService::store(int level, const QString &file, int line, const QString &function, const QString &message)
{
    if (level < m_storageMinimum.load(std::memory_order_relaxed))
        return;
    m_writer->write({level, file, line, function, message, QDateTime::currentSecsSinceEpoch()});
    // A fatal record ends the process: it is stored before that.
    if (level >= LogFatal)
        m_writer->flush(2000);
}

void LogService::run()
{
    const LogConfig config = m_env->logConfig.get();
    m_storageMinimum = config.enabled ? LogDebug : StorageOff;
    const int period = pushPeriod(config.period_push_ms);
    if (period != config.period_push_ms)
        KV_LOG(LogInfo, "LogService::run",
               "[LOGS] op=run period_push_ms=" << config.period_push_ms << " taken=" << period);
    m_timer.start(period);
    m_writer->setRowLimit(RetentionSettings::read().logRows);
    KV_LOG(LogDebug, "LogService::run",
           "[LOGS] op=run enabled=" << config.enabled << " push_lvl=" << config.push_lvl << " period=" << period
                                    << " online=" << m_env->isOnline.get());
    if (m_env->isOnline.get())
        pushLogs();
}

void LogService::stop()
{
    m_timer.stop();
}

void LogService::clearLogs()
{
    m_writer->clear();
}

QFuture<void> LogService::pushLogs()
{
    if (!m_round.isFinished())
        return m_round;
    if (!m_env->isOnline.get())
        return QtFuture::makeReadyFuture();
    auto round = std::make_shared<QPromise<void>>();
    round->start();
    m_round = round->future();
    pushNext(MaxBatchesPerRound, round);
    return m_round;
}

void LogService::pushNext(int batchesLeft, std::shared_ptr<QPromise<void>> round)
{
    // Read afresh at every push: the service menu may have changed it.
    const int level = m_env->logConfig.get().push_lvl;
    const std::shared_ptr<LogWriter> writer = m_writer;
    const auto send = [this, batchesLeft, round, writer](const LogWriter::Batch &batch) {
        // Gone offline while the batch was read: it waits, unsent, for the
        // terminal to be online again.
        if (batch.ids.isEmpty() || !m_env->isOnline.get()) {
            round->finish();
            return;
        }
        const auto replied = [this, batchesLeft, round, writer, batch](const QJsonObject &reply) {
            // A reply that was no JSON object arrives empty: the rows stay unsent.
            if (reply.isEmpty()) {
                pushFailed(tr("Некорректный ответ сервера"), round);
                return;
            }
            const auto sent = [this, batchesLeft, round, batch] {
                KV_LOG(LogDebug, "LogService::push", "[LOGS] op=push status=ok count=" << batch.ids.size());
                if (batch.ids.size() < PushBatchSize || batchesLeft <= 1 || !m_env->isOnline.get())
                    round->finish();
                else
                    pushNext(batchesLeft - 1, round);
            };
            AsyncSQLQuery::runThen([writer, batch] { writer->markSent(batch); }, [this, round, sent](QFuture<void> marked) {
                return failInto(FutureRelay::on(this, marked, [sent](QFuture<void> done) { return done.then(sent); }), round);
            });
        };
        failInto(FutureRelay::on(this, m_api->requestSendLogs(batch.rows),
                                 [replied](QFuture<QJsonObject> reply) { return reply.then(replied); }),
                 round);
    };
    AsyncSQLQuery::runThen([writer, level] { return writer->unsent(level, PushBatchSize); },
                           [this, round, send](QFuture<LogWriter::Batch> read) {
                               return failInto(FutureRelay::on(this, read, [send](QFuture<LogWriter::Batch> got) { return got.then(send); }),
                                               round);
                           });
}

QFuture<void> LogService::failInto(QFuture<void> step, const std::shared_ptr<QPromise<void>> &round)
{
    // `step` ends on this thread while the service lives (FutureRelay::on).
    return step.onFailed([this, round](const AppException &e) { pushFailed(e.text(), round); })
        .onFailed([this, round] { pushFailed(QString(), round); });
}

void LogService::pushFailed(const QString &text, const std::shared_ptr<QPromise<void>> &round)
{
    KV_LOG(LogWarning, "LogService::push", "[LOGS] op=push status=error msg=" << text);
    Q_EMIT push(PushFailure, tr("Не удалось отправить логи: %1").arg(text));
    round->finish();
}
