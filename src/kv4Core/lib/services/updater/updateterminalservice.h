#pragma once

#include "shared/contracts/iservice.h"
#include "services/updater/updatemanifest.h"
#include "services/updater/updatepackage.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QUrl>

#include <atomic>
#include <memory>

class AppEnv;
class AppException;
class UpdateInstaller;

// Keeps the installed program up to date from the update repository: each
// `run` makes one check; when the repository offers a higher version code, the
// archives are downloaded and checked against their SHA-1 digests, and the user
// is asked whether to restart into the update. `stop` ends a download under
// way (its files are removed) and lets no later one start.
class UpdateTerminalService : public IService
{
    Q_OBJECT
public:
    // The settings key of the repository's base URL (closing slash included).
    static constexpr const char *BaseUrlSetting = "updater/base_url";

    explicit UpdateTerminalService(AppEnv *env, QObject *parent = nullptr);
    ~UpdateTerminalService() override;

    // The base URL: the setting, or the built-in repository. Plain http only
    // while the terminal runs with --use-http; nothing then without a setting.
    QUrl baseUrl() const;
    QString tempDir() const;
    QString archiveDir() const;

    // For tests: the installer that applies an accepted update, the stall
    // time-out of a download, the program that is started again.
    void setInstaller(std::unique_ptr<UpdateInstaller> installer);
    void setStallTimeoutMs(int ms) { m_stallMs = ms; }
    void setExecutablePath(const QString &path) { m_exePath = path; }
    // The last `run`, from the check to the question: finished when no run
    // was made, or when the check ended without an update.
    QFuture<void> task() const;

public Q_SLOTS:
    void run() override;
    void stop() override;

public:
    // What the main thread made of the "Updates.xml" reply.
    struct ManifestReply
    {
        bool received = false;
        UpdateManifest manifest;
        bool wellFormed = false;
    };

private:
    using RunEnd = std::shared_ptr<QPromise<void>>;

    // Asks for the manifest; its reply is taken on the main thread.
    void checkUpdate(const QUrl &base, const RunEnd &done);
    // False when there is nothing to download (the run ends with it).
    bool manifestArrived(const QUrl &base, const ManifestReply &answer, const RunEnd &done);
    // True when the repository offers a newer version; fills the download list.
    bool takeManifest(const QUrl &base, const ManifestReply &answer);
    // On the pool: downloads the archives and asks whether to install them.
    void downloadAndAsk();
    void runFailed(const AppException &e);
    // The run is over (its future finishes), whether or not `service` is still there.
    static void endRun(const QPointer<UpdateTerminalService> &service, const RunEnd &done);
    // Throws UpdaterException: every archive downloaded and verified, or
    // failed; false when `stop` ended the download.
    bool downloadAll();
    void install();
    void discard();

    AppEnv *m_env;
    std::unique_ptr<UpdateInstaller> m_installer;
    QList<UpdatePackage> m_packages;
    QString m_exePath;
    int m_stallMs;
    std::atomic_bool m_busy{false};
    std::atomic_bool m_stopping{false};
    mutable QMutex m_taskLock;
    QFuture<void> m_task;
    QFuture<void> m_download;
};
