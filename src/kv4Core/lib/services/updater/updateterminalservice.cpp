#include "updateterminalservice.h"

#include "appcore/appenv.h"
#include "buildsettings.h"
#include "services/kvapi/asynchttprequest.h"
#include "services/updater/archivedownloader.h"
#include "services/updater/updateinstaller.h"
#include "services/updater/updatemanifest.h"
#include "services/updater/updaterexception.h"
#include "shared/dbpaths.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// "Updates.xml" and the digest files are small; anything longer is refused.
constexpr qint64 MaxManifestBytes = 1 << 20;
constexpr qint64 MaxDigestBytes = 4096;
constexpr qint64 MaxArchiveBytes = qint64(4) << 30;

using ManifestReply = UpdateTerminalService::ManifestReply;

ManifestReply readManifest(QNetworkReply *reply)
{
    ManifestReply result;
    if (!reply)
        return result;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return result;
    result.received = true;
    result.wellFormed = UpdateManifest::parse(reply->readAll(), &result.manifest);
    return result;
}

// The digest a ".sha1" file publishes: its first word, in lower case.
QByteArray publishedDigest(const QByteArray &file)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString::fromUtf8(file).trimmed().split(blanks).value(0).toLower().toLatin1();
}

QUrl withSuffix(QUrl url, const QString &suffix)
{
    url.setPath(url.path() + suffix);
    return url;
}

} // namespace

UpdateTerminalService::UpdateTerminalService(AppEnv *env, QObject *parent)
    : IService(parent), m_env(env), m_installer(std::make_unique<UpdateInstaller>()),
      m_exePath(QCoreApplication::applicationFilePath()), m_stallMs(ArchiveDownloader::DefaultStallMs)
{
}

UpdateTerminalService::~UpdateTerminalService()
{
    // A check under way needs nothing of this object any more (its steps find
    // it gone); a download on the pool reaches it until it ends, which the
    // stop makes a matter of moments.
    stop();
    m_download.waitForFinished();
}

QUrl UpdateTerminalService::baseUrl() const
{
    const QString configured = QSettings().value(QLatin1String(BaseUrlSetting)).toString();
    const bool httpsOnly = m_env->useHttps.get();
    if (configured.isEmpty() && !httpsOnly)
        return {}; // a local run names its repository or checks nothing
    const QUrl url(configured.isEmpty() ? QStringLiteral(KV_DEFAULT_UPDATE_BASE_URL) : configured);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && (httpsOnly || scheme != QLatin1String("http"))))
        return {};
    return url;
}

QString UpdateTerminalService::tempDir() const
{
    return appDataDir() + QStringLiteral("/update_temp");
}

QString UpdateTerminalService::archiveDir() const
{
    return tempDir() + QStringLiteral("/archive");
}

void UpdateTerminalService::setInstaller(std::unique_ptr<UpdateInstaller> installer)
{
    m_installer = std::move(installer);
}

QFuture<void> UpdateTerminalService::task() const
{
    QMutexLocker lock(&m_taskLock);
    return m_task;
}

void UpdateTerminalService::run()
{
    // One update at a time: a folder in use is never removed under a task.
    if (m_busy.exchange(true)) {
        KV_LOG(LogDebug, "UpdateTerminalService::run", "[UPDATER] op=run status=skipped reason=busy");
        return;
    }
    m_stopping = false;
    QDir(tempDir()).removeRecursively();
    const QUrl base = baseUrl();
    // The built-in placeholder host (reserved ".example") names no repository:
    // a build made without its update host checks nothing.
    if (base.isEmpty() || base.host().endsWith(QLatin1String(".example"))) {
        KV_LOG(LogDebug, "UpdateTerminalService::run", "[UPDATER] op=run status=skipped reason=no-repository");
        m_busy = false;
        return;
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    {
        QMutexLocker lock(&m_taskLock);
        m_task = done->future();
    }
    checkUpdate(base, done);
}

void UpdateTerminalService::stop()
{
    m_stopping = true;
}

void UpdateTerminalService::checkUpdate(const QUrl &base, const RunEnd &done)
{
    QNetworkRequest request(base.resolved(QUrl(QStringLiteral("Updates.xml"))));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(AsyncHttpRequest::MaxReplyBytesAttribute, MaxManifestBytes);
    // The manifest is read on the main thread as its reply completes there;
    // nothing waits for it, so a repository that never answers holds neither a
    // thread nor the quit. This object may be gone by then: the steps ask first.
    const QPointer<UpdateTerminalService> self(this);
    AsyncHttpRequest::get(request, false)
        .then([self, base, done](QNetworkReply *reply) {
            const ManifestReply answer = readManifest(reply);
            // A download started ends the run itself.
            if (!self || !self->manifestArrived(base, answer, done))
                endRun(self, done);
        })
        .onFailed([self, done](const AppException &e) {
            if (self)
                self->runFailed(e);
            endRun(self, done);
        })
        .onFailed([self, done] { endRun(self, done); });
}

bool UpdateTerminalService::manifestArrived(const QUrl &base, const ManifestReply &answer, const RunEnd &done)
{
    try {
        if (m_stopping || !takeManifest(base, answer))
            return false;
    } catch (const AppException &e) {
        runFailed(e);
        return false;
    }
    // Only the download waits, on the pool, for files that stream in there.
    m_download = QtConcurrent::run([this, done] {
        try {
            downloadAndAsk();
        } catch (const AppException &e) {
            runFailed(e);
        }
        endRun(this, done);
    });
    return true;
}

void UpdateTerminalService::runFailed(const AppException &e)
{
    KV_LOG(LogWarning, "UpdateTerminalService::run::<lambda_1>::operator ()",
           "[UPDATER] op=run status=error msg=" << e.text() << " desc=" << e.description());
}

void UpdateTerminalService::endRun(const QPointer<UpdateTerminalService> &service, const RunEnd &done)
{
    if (service)
        service->m_busy = false;
    done->finish();
}

void UpdateTerminalService::downloadAndAsk()
{
    QDir(archiveDir()).removeRecursively();
    QDir().mkpath(archiveDir());
    if (!downloadAll()) {
        // Nothing of a cut download stays to pass for an archive.
        QDir(archiveDir()).removeRecursively();
        KV_LOG(LogInfo, "UpdateTerminalService::downloadAndAsk", "[UPDATER] op=download status=stopped");
        return;
    }
    const auto answer = [this](bool accepted) { accepted ? install() : discard(); };
    Q_EMIT request(QCoreApplication::translate("UpdateTerminalService", "Доступно обновление"),
                   QCoreApplication::translate("UpdateTerminalService", "Обновление готово к установке. Перезапустить?"),
                   answer);
}

bool UpdateTerminalService::takeManifest(const QUrl &base, const ManifestReply &answer)
{
    if (!answer.received)
        throw UpdaterException(UpdaterException::NoConnection);

    const UpdateManifest &manifest = answer.manifest;
    if (!answer.wellFormed || !manifest.isNewerThan(m_env->versionCode.get().toInt()))
        return false;
    if (!manifest.namesArePlain()) {
        KV_LOG(LogWarning, "UpdateTerminalService::checkUpdate",
               "[UPDATER] op=checkUpdate status=error msg=\"archive or package name is not a plain file name\"");
        throw UpdaterException(UpdaterException::DamagedArchives);
    }
    m_packages.clear();
    for (const QString &archive : manifest.archives) {
        QUrl url(base);
        url.setPath(QStringLiteral("%1/%2/%3%4").arg(base.path(), manifest.name, manifest.version, archive));
        m_packages.append({archive, url});
    }
    return true;
}

bool UpdateTerminalService::downloadAll()
{
    if (m_packages.isEmpty())
        throw UpdaterException(UpdaterException::DamagedArchives);
    ArchiveDownloader downloader(m_stallMs, &m_stopping);
    for (const UpdatePackage &package : std::as_const(m_packages)) {
        const QString path = archiveDir() + QLatin1Char('/') + package.name;
        // The digest of what the file holds, not of what arrived.
        QByteArray stored;
        const ArchiveDownloader::Outcome fetched = downloader.store(package.url, path, MaxArchiveBytes, &stored);
        if (fetched == ArchiveDownloader::Outcome::Stopped)
            return false;
        if (fetched == ArchiveDownloader::Outcome::CannotWrite)
            throw UpdaterException(UpdaterException::CannotWrite);
        if (fetched != ArchiveDownloader::Outcome::Done)
            throw UpdaterException(UpdaterException::NoConnection);

        QBuffer digestFile;
        digestFile.open(QIODevice::WriteOnly);
        const ArchiveDownloader::Outcome digest =
            downloader.fetch(withSuffix(package.url, QStringLiteral(".sha1")), &digestFile, MaxDigestBytes);
        if (digest == ArchiveDownloader::Outcome::Stopped)
            return false;
        if (digest == ArchiveDownloader::Outcome::NetworkFailure)
            throw UpdaterException(UpdaterException::NoConnection);
        // A mismatch stops here: later archives are not fetched.
        if (digest != ArchiveDownloader::Outcome::Done || publishedDigest(digestFile.data()) != stored)
            throw UpdaterException(UpdaterException::DamagedArchives);
    }
    return !m_stopping;
}

void UpdateTerminalService::install()
{
    m_installer->install(tempDir(), archiveDir(), m_exePath);
}

void UpdateTerminalService::discard()
{
    QDir(tempDir()).removeRecursively();
}
