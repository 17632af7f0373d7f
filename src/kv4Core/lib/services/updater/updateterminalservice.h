#pragma once

#include "shared/contracts/iservice.h"
#include "services/updater/updatepackage.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QUrl>

#include <atomic>
#include <memory>

class AppEnv;
class UpdateInstaller;

// Keeps the installed program up to date from the update repository: each
// `run` makes one check; when the repository offers a higher version code, the
// archives are downloaded and checked against their SHA-1 digests, and the user
// is asked whether to restart into the update.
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
    // The task of the last `run`, finished when no task ran.
    QFuture<void> task() const;

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    void runTask(const QUrl &base);
    // True when the repository offers a newer version; fills the download list.
    bool checkUpdate(const QUrl &base);
    // Throws UpdaterException: every archive downloaded and verified, or failed.
    void downloadAll();
    void install();
    void discard();

    AppEnv *m_env;
    std::unique_ptr<UpdateInstaller> m_installer;
    QList<UpdatePackage> m_packages;
    QString m_exePath;
    int m_stallMs;
    std::atomic_bool m_busy{false};
    mutable QMutex m_taskLock;
    QFuture<void> m_task;
};
