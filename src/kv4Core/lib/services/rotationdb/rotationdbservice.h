#pragma once

#include "shared/contracts/iservice.h"
#include "services/rotationdb/retentionsettings.h"

#include <QFuture>
#include <QStringList>
#include <QTimer>

#include <atomic>

class AppEnv;

// Data retention. `run` reads the retention settings and starts the timer: a
// first clean-up after the start delay, then one every interval. A clean-up
// is one chain of steps on a pool thread, each step waiting for the one
// before: the staff models' purges (tables before halls, so a hall whose last
// table went is purged in the same run), closed shifts by age, the
// marking-code log and the print and fiscal-register tasks by age, the
// catalogue models, the journal; then the age-check records whose order is
// gone, old orders with their content, old fiscal-register log files (crash
// dumps are never touched: they stay until sent), the logs database (its
// records past their age and past the row limit, see LogRetention, then its
// compaction), and compaction: when the point database has enough free pages,
// VACUUM gives them back to the disk (the database never sets auto_vacuum, so
// deleting alone frees nothing).
// A failing step is logged and counted as failed, and the chain goes on.
// `stop` stops the timer and ends a clean-up under way at once: the statement
// running is interrupted and rolled back (a purge deletes in batches, so what
// the batches before it deleted stays deleted; a VACUUM already copying its
// pages back finishes first; the old orders' purge ends between its
// batches), no later step runs; the pass is logged as stopped, and the step
// the stop came into is neither done nor failed.
class RotationDBService : public IService
{
    Q_OBJECT
public:
    struct Outcome
    {
        QStringList done;
        QStringList failed;
        int orders = 0;
        int maxLogs = 0;
        int files = 0;
        qint64 logs = 0;
        bool vacuumed = false;
        bool logsVacuumed = false;
        bool stopped = false;
        // The step the stop came into (or before), when stopped.
        QString stoppedAt;
    };

    RotationDBService(AppEnv *env, QObject *parent = nullptr);
    ~RotationDBService() override;

    const RetentionSettings &settings() const { return m_settings; }
    // Replaces the settings read at `run` (tests, the service menu).
    void setSettings(const RetentionSettings &settings) { m_settings = settings; }
    // The folder that holds "kkt-logs"; the application's data folder by default.
    void setDataDir(const QString &dir) { m_dataDir = dir; }
    bool isRunning() const { return m_timer.isActive(); }

    // One clean-up now. While one is under way, that one's future.
    QFuture<Outcome> rotate();

public Q_SLOTS:
    void run() override;
    void stop() override;

Q_SIGNALS:
    void rotated();

private:
    Outcome rotateNow(const RetentionSettings &settings, const QString &dataDir);

    AppEnv *m_env;
    RetentionSettings m_settings;
    QString m_dataDir;
    QTimer m_timer;
    QFuture<Outcome> m_running;
    std::atomic_bool m_stopping{false};
};
