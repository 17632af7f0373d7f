// Fetches a 300 MB update archive and checks its SHA-1 through the updater, as
// a terminal does, from the back-office emulator's update repository (a
// program of its own on 127.0.0.1); then fetches the same archive with curl
// piped to sha1sum. Prints both times, their ratio and how far the updater's
// memory grew meanwhile (the archive is streamed to disk, never held whole).
//
// Usage: bench_update_download [megabytes]   (default 300)

#include "appcore/appenv.h"
#include "services/updater/updateterminalservice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QNetworkProxy>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// Package, version and archive name together give the path kv.package/1.0.4-999big.7z, which must
// be the same on disk, in Updates.xml and in the URL given to curl.
const QString Package = QStringLiteral("kv.package");
const QString Version = QStringLiteral("1.0.4-999");
const QString Archive = QStringLiteral("big.7z");

// A kilobyte figure of /proc/self/status ("VmRSS", "VmHWM").
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmRSS:" the cut drops the name and the tab after it, so a line "VmRSS:\t  5120 kB"
        // becomes "5120 kB" and yields 5120.
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    // Reached when no line starts with the field, or when the file could not be read.
    return 0;
}

// Random content (nothing to compress), written a megabyte at a time; its SHA-1.
QByteArray writeArchive(const QString &path, int megabytes)
{
    // QFile creates no folders, and the archive lies in one named after the package.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < megabytes; ++i) {
        // 1,048,576 bytes are filled as 262,144 four-byte numbers, which leaves no uninitialised
        // tail in the chunk.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        file.write(chunk);
        // Hashing the chunk just written saves a second read of the file and keeps one megabyte in
        // memory, whatever the archive size.
        hash.addData(chunk);
    }
    return hash.result().toHex();
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

qint64 curlAndSha1sum(const QString &url, const QByteArray &expected)
{
    QElapsedTimer clock;
    clock.start();
    QProcess shell;
    // The shell ends when sha1sum does, so the time covers process start, transfer and hashing.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("curl -s --noproxy '*' '%1' | sha1sum").arg(url)});
    shell.waitForFinished(-1);
    const qint64 elapsed = clock.elapsed();
    // sha1sum prints the lower-case hex digest first and then the input name, hence the prefix
    // comparison. A mismatch is only reported; the time still counts.
    if (!shell.readAllStandardOutput().startsWith(expected))
        QTextStream(stderr) << "curl | sha1sum gave another digest\n";
    return elapsed;
}

// One update check that finds, fetches and verifies the archive: the time to the question.
qint64 updaterRound(UpdateTerminalService &service)
{
    QElapsedTimer clock;
    QEventLoop loop;
    bool asked = false;
    // Connected before run(), so a question asked during that call is noticed too; the flag then
    // keeps the loop from being entered, since a quit() before exec() would have no effect.
    const auto connection = QObject::connect(&service, &IService::request, &loop, [&] {
        asked = true;
        loop.quit();
    });
    // Ends the wait after ten minutes at the latest.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QFutureWatcher<void> task;
    // A check that ends without a question must also end the wait. The signal is connected before
    // setFuture so that an early finish is not lost.
    QObject::connect(&task, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    clock.start();
    service.run();
    task.setFuture(service.task());
    if (!asked && !service.task().isFinished())
        loop.exec();
    // Taken before the wait below, so whatever the task does after asking is not counted.
    const qint64 elapsed = clock.elapsed();
    QObject::disconnect(connection);
    // Lets the task end before the next round calls run() on the same service.
    service.task().waitForFinished();
    if (!asked)
        QTextStream(stderr) << "the updater asked nothing: the archive was not verified\n";
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    app.setProperty("VERSION_CODE", QStringLiteral("109"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    QTextStream out(stdout);

    QTemporaryDir repo;
    const QString archivePath = repo.filePath(Package + QLatin1Char('/') + Version + Archive);
    const QByteArray digest = writeArchive(archivePath, megabytes);
    writeText(archivePath + QStringLiteral(".sha1"), digest + " " + Archive.toUtf8() + "\n");
    writeText(repo.filePath(QStringLiteral("Updates.xml")),
              QStringLiteral("<Updates><PackageUpdate><Name>%1</Name><Version>%2</Version>"
                             "<DownloadableArchives>%3</DownloadableArchives></PackageUpdate></Updates>")
                  .arg(Package, Version, Archive)
                  .toUtf8());

    QProcess emulator;
    emulator.start(QCoreApplication::applicationDirPath()
                       + QStringLiteral("/../tools/backoffice-emulator/korvantis-backoffice-emulator"),
                   {QStringLiteral("--update-repository"), repo.path()});
    // The emulator announces its port as a first line such as "port 8080"; silence for 30 seconds
    // leaves the line empty and fails the check below.
    emulator.waitForReadyRead(30000);
    const QByteArray portLine = emulator.readLine().trimmed();
    if (!portLine.startsWith("port ")) {
        QTextStream(stderr) << "the emulator did not start\n";
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/package/master/repository/")
                             .arg(QString::fromLatin1(portLine.mid(5)));
    const QString archiveUrl = base + QLatin1Char('/') + Package + QLatin1Char('/') + Version + Archive;

    AppEnv env;
    env.useHttps.set(false);
    // Stored in the application's settings, so it would outlive this run if it were not removed at
    // the end.
    QSettings().setValue(QLatin1String(UpdateTerminalService::BaseUrlSetting), base);
    UpdateTerminalService service(&env);

    curlAndSha1sum(archiveUrl, digest); // warms the page cache and the emulator
    // Starting from the largest value lets the first round's time replace it; the lower of two
    // rounds is reported.
    qint64 curlMs = std::numeric_limits<qint64>::max();
    qint64 updaterMs = std::numeric_limits<qint64>::max();
    const qint64 rssBefore = statusKb("VmRSS:");
    for (int round = 0; round < 2; ++round) {
        curlMs = std::min(curlMs, curlAndSha1sum(archiveUrl, digest));
        updaterMs = std::min(updaterMs, updaterRound(service));
    }
    // VmHWM is the peak resident size of this process alone, so curl and sha1sum, being child
    // processes, do not add to it.
    const qint64 growthKb = statusKb("VmHWM:") - rssBefore;

    out << "archive: " << megabytes << " MB\n";
    out << "updater download + check: " << updaterMs << " ms\n";
    out << "curl | sha1sum: " << curlMs << " ms\n";
    out << "memory growth of the updater: " << growthKb / 1024 << " MB\n";
    out << "ratio " << QString::number(double(updaterMs) / double(std::max<qint64>(curlMs, 1)), 'f', 2) << "\n";
    out.flush();

    QSettings().remove(QLatin1String(UpdateTerminalService::BaseUrlSetting));
    QDir(service.tempDir()).removeRecursively();
    emulator.kill();
    // Waits until the emulator is gone before the temporary repository it serves is deleted on
    // return.
    emulator.waitForFinished();
    return 0;
}
