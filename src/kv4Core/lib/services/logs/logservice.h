#pragma once

#include "services/logs/ilogservice.h"

#include <QFuture>
#include <QTimer>

#include <atomic>
#include <memory>

class AppEnv;
class KVAPI;
class LogWriter;

// The log service: the process-wide log sink from its construction on (see
// ILogService), storing every record whose level reaches the storage minimum
// through its writer, and pushing the stored, unsent records whose level is
// at least "push_lvl" to the back office, at most 100 a request, at `run()`
// and on its timer while the terminal is online.
class LogService : public ILogService
{
    Q_OBJECT
public:
    static constexpr int PushBatchSize = 100;
    // The push period when "log-config" gives none (0) and the least one taken.
    static constexpr int DefaultPushPeriodMs = 30000;
    static constexpr int MinPushPeriodMs = 1000;
    // "enabled" false: no level reaches it.
    static constexpr int StorageOff = 100;

    LogService(KVAPI *api, AppEnv *env, QObject *parent = nullptr);
    ~LogService() override;

    LogWriter *writer() const { return m_writer.get(); }
    int storageMinimum() const { return m_storageMinimum.load(); }
    int pushIntervalMs() const { return m_timer.interval(); }
    bool isPushTimerActive() const { return m_timer.isActive(); }

    void clearLogs() override;
    // One round of pushing: batch after batch until a batch comes back short
    // (or 20 were sent). Skipped while offline or while a round is under way;
    // the future ends with the round.
    QFuture<void> pushLogs();

public Q_SLOTS:
    // Reads "log-config" (storage and push period), starts the push timer and
    // pushes at once when the terminal is online. Creates no tables.
    void run() override;
    void stop() override;

protected:
    void store(int level, const QString &file, int line, const QString &function, const QString &message) override;

private:
    void pushNext(int batchesLeft, std::shared_ptr<QPromise<void>> round);
    // Ends the round as failed when `step` fails.
    QFuture<void> failInto(QFuture<void> step, const std::shared_ptr<QPromise<void>> &round);
    void pushFailed(const QString &text, const std::shared_ptr<QPromise<void>> &round);

    KVAPI *m_api;
    AppEnv *m_env;
    std::shared_ptr<LogWriter> m_writer;
    QTimer m_timer;
    std::atomic<int> m_storageMinimum{0};
    QFuture<void> m_round = QtFuture::makeReadyFuture();
};
