// A stop ends an update download at once, whatever the line does: an archive
// coming in slowly, an archive of which no byte comes, a digest that never
// comes after a whole archive. The run ends within moments, nobody is asked
// to install, and no file is left under an archive's name. The same holds
// when the service is simply destroyed (a quit), and for the downloader on
// its own.

#include "appcore/appenv.h"
#include "backofficeemulator.h"
#include "futurewait.h"
#include "scopedtasks.h"
#include "services/updater/archivedownloader.h"
#include "services/updater/updateinstaller.h"
#include "services/updater/updateterminalservice.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {

const QString RepositoryPath = QStringLiteral("/package/master/repository/");
const QString Package = QStringLiteral("kv.package");
const QString Version = QStringLiteral("1.0.4-110");
const QString Archive = QStringLiteral("core.7z");
// What a stop may take. The downloader looks at its flag every 50 ms; one
// that missed the stop would go on until the transfer stalled for its 30 s
// (a trickle never does) or ended: a third of the stall time-out tells the two
// apart on any machine.
constexpr int StopBoundMs = ArchiveDownloader::DefaultStallMs / 3;

enum class Line { Trickle, NoByte, NoDigest };

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->generate());
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Starts nothing: a stopped download never gets as far as installing.
class IdleInstaller : public UpdateInstaller
{
protected:
    void launch(const QString &, const QStringList &) override {}
    void quitProgram() override {}
};

} // namespace

Q_DECLARE_METATYPE(Line)

class TestUpdateDownloadStop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_repo;
    std::unique_ptr<BackOfficeEmulator> m_server;

    // The repository's base path keeps its closing slash before the package.
    QString archiveUrlPath() const
    {
        return RepositoryPath + QLatin1Char('/') + Package + QLatin1Char('/') + Version + Archive;
    }

    // A repository offering an archive of `size` random bytes, its digest
    // beside it; the emulator sends it as `line` says.
    void publish(Line line, int size)
    {
        const QByteArray content = randomBytes(size);
        const QString path = m_repo.filePath(Package + QLatin1Char('/') + Version + Archive);
        QVERIFY(writeFile(path, content));
        QVERIFY(writeFile(path + QStringLiteral(".sha1"),
                          QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex() + "\n"));
        QVERIFY(writeFile(m_repo.filePath(QStringLiteral("Updates.xml")),
                          QStringLiteral("<Updates><PackageUpdate><Name>%1</Name><Version>%2</Version>"
                                         "<DownloadableArchives>%3</DownloadableArchives></PackageUpdate></Updates>")
                              .arg(Package, Version, Archive)
                              .toUtf8()));
        BackOfficeEmulator::Fault hang = BackOfficeEmulator::Fault::hang();
        hang.times = -1;
        switch (line) {
        case Line::Trickle:
            m_server->setFileRate(16 * 1024);
            break;
        case Line::NoByte:
            m_server->addFault(archiveUrlPath(), hang);
            break;
        case Line::NoDigest:
            m_server->addFault(archiveUrlPath() + QStringLiteral(".sha1"), hang);
            break;
        }
    }

    bool requested(const QString &path) const
    {
        for (const HttpRequest &request : m_server->requests())
            if (request.path == path)
                return true;
        return false;
    }

    // Waits until the transfer `line` stalls on is under way: asked for and,
    // on the slow line, its first bytes stored in `part` (the file being written).
    bool underWay(Line line, const QString &part)
    {
        const QString path = line == Line::NoDigest ? archiveUrlPath() + QStringLiteral(".sha1") : archiveUrlPath();
        if (!waitUntil([&] { return requested(path); }, 30000))
            return false;
        return line != Line::Trickle || waitUntil([&] { return QFileInfo(part).size() > 0; }, 30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qApp->setProperty("VERSION_CODE", QStringLiteral("109"));
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void init()
    {
        QDir(m_repo.path()).removeRecursively();
        QDir().mkpath(m_repo.path());
        m_server = std::make_unique<BackOfficeEmulator>();
        m_server->setUpdateRepository(m_repo.path());
        QVERIFY(m_server->listen());
        QSettings().setValue(QLatin1String(UpdateTerminalService::BaseUrlSetting),
                             QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(RepositoryPath));
    }

    void cleanup()
    {
        m_server.reset();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).removeRecursively();
        QSettings().remove(QLatin1String(UpdateTerminalService::BaseUrlSetting));
    }

    void stopEndsTheDownload_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("16 KB/s, stopped") << Line::Trickle << false;
        QTest::newRow("16 KB/s, destroyed") << Line::Trickle << true;
        QTest::newRow("no byte, stopped") << Line::NoByte << false;
        QTest::newRow("no byte, destroyed") << Line::NoByte << true;
        QTest::newRow("no digest after the archive, stopped") << Line::NoDigest << false;
        QTest::newRow("no digest after the archive, destroyed") << Line::NoDigest << true;
    }
    // The stall time-out stays at its 30 s: only the stop ends the transfer.
    void stopEndsTheDownload()
    {
        QFETCH(Line, line);
        QFETCH(bool, destroyed);
        publish(line, line == Line::NoDigest ? 64 * 1024 : 4 * 1024 * 1024);
        AppEnv env;
        env.useHttps.set(false);
        auto service = std::make_unique<UpdateTerminalService>(&env);
        service->setInstaller(std::make_unique<IdleInstaller>());
        QSignalSpy asked(service.get(), &IService::request);
        const QString archive = service->archiveDir() + QLatin1Char('/') + Archive;
        service->run();
        QVERIFY(underWay(line, archive + QStringLiteral(".part")));
        const QFuture<void> run = service->task();
        QVERIFY(!run.isFinished());

        QElapsedTimer clock;
        clock.start();
        if (destroyed)
            service.reset();
        else
            service->stop();
        QVERIFY(waitFor(run, StopBoundMs));
        const qint64 took = clock.elapsed();
        qInfo("the download ended %lld ms after the stop", qlonglong(took));
        QVERIFY2(took < StopBoundMs, qPrintable(QString::number(took)));
        QVERIFY(asked.isEmpty());
        QVERIFY2(!QFile::exists(archive), qPrintable(archive));
        QVERIFY(!QFile::exists(archive + QStringLiteral(".part")));
        // Stopped, not failed: a later run downloads afresh.
        if (!destroyed) {
            m_server->clearFaults();
            m_server->setFileRate(0);
            asked.clear();
            service->run();
            QVERIFY(waitFor(service->task(), 60000));
            QCOMPARE(asked.size(), 1);
            QVERIFY(QFile::exists(archive));
        }
    }

    // The downloader alone, on a thread of the pool as the update task runs
    // it: a flag set from this thread ends its transfer, and nothing stays
    // under the file's name; a flag already set starts nothing.
    void downloaderStopsOnItsFlag()
    {
        publish(Line::Trickle, 4 * 1024 * 1024);
        QTemporaryDir target;
        const QString path = target.filePath(Archive);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(archiveUrlPath()));
        std::atomic_bool stop{false};
        ScopedTasks tasks([&stop] { stop = true; });
        QFuture<ArchiveDownloader::Outcome> stored = tasks.run([&] {
            ArchiveDownloader downloader(ArchiveDownloader::DefaultStallMs, &stop);
            QByteArray sha1;
            return downloader.store(url, path, qint64(1) << 30, &sha1);
        });
        QVERIFY(underWay(Line::Trickle, path + QStringLiteral(".part")));
        QVERIFY(!stored.isFinished());
        QElapsedTimer clock;
        clock.start();
        stop = true;
        QVERIFY(waitFor(stored, StopBoundMs));
        qInfo("the downloader stopped in %lld ms", qlonglong(clock.elapsed()));
        QVERIFY2(clock.elapsed() < StopBoundMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(stored.result(), ArchiveDownloader::Outcome::Stopped);
        QVERIFY(QDir(target.path()).isEmpty());

        m_server->clearRequests();
        QFuture<ArchiveDownloader::Outcome> again = tasks.run([&] {
            ArchiveDownloader downloader(ArchiveDownloader::DefaultStallMs, &stop);
            QByteArray sha1;
            return downloader.store(url, path, qint64(1) << 30, &sha1);
        });
        QVERIFY(waitFor(again, StopBoundMs));
        QCOMPARE(again.result(), ArchiveDownloader::Outcome::Stopped);
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(QDir(target.path()).isEmpty());
    }
};

KV_TEST_GUILESS_MAIN(TestUpdateDownloadStop)
#include "tst_updatedownloadstop.moc"
