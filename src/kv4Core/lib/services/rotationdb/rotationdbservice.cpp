#include "rotationdbservice.h"

#include "appcore/appenv.h"
#include "repos/rotationrepo.h"
#include "services/logs/logretention.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/asyncsqlquery/statementstop.h"
#include "shared/dbpaths.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"
#include "shared/threadconnectionregistry.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <type_traits>

namespace {

struct Step
{
    const char *name;
    std::function<void(RotationDBService::Outcome &)> run;
};

// Waits for a step's future on this pool thread; its failure is thrown.
template <typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The regular files under "kkt-logs" last written more than `days` days ago,
// and a "kkt-logs.zip" left over from an upload; links are not followed.
int removeOldFiles(const QString &dataDir, int days)
{
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addDays(-days);
    QStringList old;
    QDirIterator it(dataDir + QStringLiteral("/kkt-logs"), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.lastModified().toUTC() < cutoff)
            old << file.filePath();
    }
    const QFileInfo archive(dataDir + QStringLiteral("/kkt-logs.zip"));
    if (archive.isFile() && !archive.isSymLink() && archive.lastModified().toUTC() < cutoff)
        old << archive.filePath();
    int removed = 0;
    for (const QString &path : std::as_const(old)) {
        if (!QFile::remove(path))
            throw TextException(QStringLiteral("Не удалось удалить файл"), path);
        ++removed;
    }
    return removed;
}

// The logs database's records past their age and past the row limit, then
// its compaction; nothing when the process keeps no logs database.
void pruneLogs(const RetentionSettings &settings, int keepLevel, RotationDBService::Outcome &outcome)
{
    ThreadConnectionRegistry *registry = ThreadConnectionRegistry::instance();
    if (registry->logSettings().databaseName.isEmpty())
        return;
    outcome.logs = LogRetention::prune(registry->logDatabase(), settings.logDays, keepLevel, settings.logRows);
    outcome.logsVacuumed = await(RotationRepo::compact(settings.vacuumFreePages, settings.vacuumFreePercent, true));
}

} // namespace

RotationDBService::RotationDBService(AppEnv *env, QObject *parent) : IService(parent), m_env(env)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timer.start(m_settings.intervalMinutes * 60 * 1000);
        rotate();
    });
}

RotationDBService::~RotationDBService()
{
    // The stop ends the statement under way within moments.
    stop();
    m_running.waitForFinished();
}

void RotationDBService::run()
{
    m_settings = RetentionSettings::read();
    m_stopping = false;
    m_timer.start(m_settings.startDelaySeconds * 1000);
    KV_LOG(LogInfo, "RotationDBService::run",
           "[ROTATIONDB] op=run interval_minutes=" << m_settings.intervalMinutes
                                                   << " shift_days=" << m_settings.shiftDays
                                                   << " log_days=" << m_settings.logDays
                                                   << " order_days=" << m_settings.orderDays);
}

void RotationDBService::stop()
{
    m_timer.stop();
    m_stopping = true;
}

QFuture<RotationDBService::Outcome> RotationDBService::rotate()
{
    if (m_running.isValid() && !m_running.isFinished())
        return m_running;
    m_stopping = false;
    const RetentionSettings settings = m_settings;
    const QString dataDir = m_dataDir.isEmpty() ? appDataDir() : m_dataDir;
    // A plain pool task: a wait for it (the destructor's) cannot take it over
    // and run the clean-up on the waiting thread's connection.
    m_running = AsyncSQLQuery::runThen([this, settings, dataDir] { return rotateNow(settings, dataDir); },
                                       [this](QFuture<Outcome> done) {
                                           FutureRelay::on(this, done, [this](QFuture<Outcome> rotation) {
                                               return rotation.then([this](const Outcome &) { Q_EMIT rotated(); });
                                           });
                                           return done;
                                       });
    return m_running;
}

RotationDBService::Outcome RotationDBService::rotateNow(const RetentionSettings &settings, const QString &dataDir)
{
    AppEnv &env = *m_env;
    const auto model = [](EntityModel &purged, int day) {
        return [&purged, day](Outcome &) { await(purged.removeOldEntityReported(day)); };
    };
    const QList<Step> steps{
        {"user", model(env.userModel, 0)},
        {"finance_category", model(env.financeCategoryModel, 0)},
        {"payment_type", model(env.paymentTypeModel, 0)},
        {"department", model(env.departmentModel, 0)},
        {"legal_entity", model(env.legalEntityModel, 0)},
        {"table", model(env.tableModel, 0)},
        {"hall", model(env.hallModel, 0)},
        {"shift", model(env.shiftModel, settings.shiftDays)},
        {"chz_logs", model(env.chzLogModel, settings.logDays)},
        {"printer_task", model(env.printerTaskModel, settings.logDays)},
        {"kkt_task", model(env.kktTaskModel, settings.logDays)},
        {"discount", model(env.discountModel, 0)},
        {"discount_step", model(env.discountStepModel, 0)},
        {"menu", model(env.menuModel, 0)},
        {"menu_category", model(env.menuCategoriesModel, 0)},
        {"barcode", model(env.barcodeModel, 0)},
        {"sync", model(env.syncModel, 0)},
        {"max_logs", [](Outcome &outcome) { outcome.maxLogs += await(RotationRepo::removeOrphanMaxLogs()); }},
        {"order",
         [&settings, this](Outcome &outcome) {
             outcome.orders = await(RotationRepo::removeOldOrders(settings.orderDays, 200, &m_stopping));
         }},
        {"files", [&](Outcome &outcome) { outcome.files = removeOldFiles(dataDir, settings.fileDays); }},
        {"logs", [&](Outcome &outcome) { pruneLogs(settings, env.logConfig.get().push_lvl, outcome); }},
        {"compact",
         [&settings](Outcome &outcome) {
             outcome.vacuumed = await(RotationRepo::compact(settings.vacuumFreePages, settings.vacuumFreePercent));
         }},
    };

    // Every step's statements run on this thread's connections: a stop ends
    // the one running at once (rolled back), and the pass after it.
    ThreadConnectionRegistry *registry = ThreadConnectionRegistry::instance();
    const StatementStop pointStop(registry->database(), m_stopping);
    std::optional<StatementStop> logsStop;
    if (!registry->logSettings().databaseName.isEmpty())
        logsStop.emplace(registry->logDatabase(), m_stopping);

    Outcome outcome;
    for (const Step &step : steps) {
        if (m_stopping) {
            outcome.stopped = true;
            outcome.stoppedAt = QString::fromLatin1(step.name);
            break;
        }
        KV_LOG(LogDebug, "RotationDBService::rotate", "[ROTATIONDB] op=step name=" << step.name << " status=start");
        QString error;
        try {
            step.run(outcome);
        } catch (const AppException &e) {
            error = e.text().isEmpty() ? QStringLiteral("failed") : e.text();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        const QString name = QString::fromLatin1(step.name);
        // A step the stop came into may have ended early (a purge stops
        // between its batches): it is not counted done, nor failed.
        if (m_stopping) {
            outcome.stopped = true;
            outcome.stoppedAt = name;
            break;
        }
        if (error.isEmpty()) {
            outcome.done << name;
            continue;
        }
        outcome.failed << name;
        KV_LOG(LogCritical, "RotationDBService::rotate",
               "[ROTATIONDB] op=remove step=" << step.name << " status=error msg=" << error);
    }
    const char *status = !outcome.failed.isEmpty() ? "error" : outcome.stopped ? "stopped" : "ok";
    KV_LOG(outcome.failed.isEmpty() ? LogInfo : LogWarning, "RotationDBService::rotate",
           "[ROTATIONDB] op=rotate status=" << status
                                            << " done=" << outcome.done.size() << " failed="
                                            << outcome.failed.join(QLatin1Char(',')) << " orders=" << outcome.orders
                                            << " max_logs=" << outcome.maxLogs << " files=" << outcome.files
                                            << " logs=" << outcome.logs
                                            << " vacuumed=" << outcome.vacuumed
                                            << (outcome.stopped ? " stopped=1 stopped_at=" : "")
                                            << (outcome.stopped ? qPrintable(outcome.stoppedAt) : ""));
    return outcome;
}
