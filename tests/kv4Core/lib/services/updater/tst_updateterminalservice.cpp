/*
 * Drives the update check of UpdateTerminalService against a local HTTP server, and runs the real
 * install script on throw-away folders. A check test writes a manifest, archives and digests into
 * a repository folder, runs the service, then inspects the question asked, the requests received,
 * the log and the files left. Two installer doubles split the work: one records what would be
 * launched, the other runs the script synchronously, so its effects can be examined as soon as
 * install() returns. init() builds a fresh server, environment and service for each test, and
 * cleanup() undoes process-wide changes such as mounts and file limits.
 */
#include "appcore/appenv.h"
#include "backofficeemulator.h"
#include "futurewait.h"
#include "logcapture.h"
#include "rawhttpserver.h"
#include "services/updater/updateinstaller.h"
#include "services/updater/updatemanifest.h"
#include "services/kvapi/asynchttprequest.h"
#include "services/updater/updateterminalservice.h"
#include "testcaseregistry.h"
#include "updatearchives.h"
#include "waituntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QElapsedTimer>

#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

// Ends with a slash, while the expected archive requests add another one before the package name,
// so those paths hold "repository//kv.package". Expected paths and fault paths must keep the
// double slash to match.
const QString RepositoryPath = QStringLiteral("/package/master/repository/");
const QString Package = QStringLiteral("kv.package");

} // namespace

// Records what would be started instead of starting it.
class RecordingInstaller : public UpdateInstaller
{
public:
    QString program;
    QStringList arguments;
    // Set in place of ending the process, which would take the test run down with it.
    bool quit = false;

protected:
    void launch(const QString &p, const QStringList &a) override { program = p, arguments = a; }
    void quitProgram() override { quit = true; }
};

namespace {

// Runs the real script at once, as if the program had already ended.
class ImmediateInstaller : public UpdateInstaller
{
public:
    QString output;
    // The program the script waits for; one that has ended when 0.
    qint64 runningPid = 0;

protected:
    // Blocks until the script has ended or a minute has passed, so a test can look at the install
    // folder directly after install(). The argument list must hold at least two entries, because
    // the second one, the program's id, is replaced: the id passed in names this test process,
    // which goes on running while the script waits for its program to end.
    void launch(const QString &program, const QStringList &arguments) override
    {
        QProcess ended;
        ended.start(QStringLiteral("true"));
        ended.waitForFinished();
        QStringList args = arguments;
        // A plain pid is passed here, without the ":start time" part that the service's own
        // argument carries. With runningPid unset, an ended process stands in for the program, so
        // the script has nothing to wait for.
        args[1] = QString::number(runningPid ? runningPid : ended.processId() ? ended.processId() : 999999);
        QProcess script;
        script.start(program, args);
        // Events go on meanwhile, so a child of this test the script waits for is reaped once it ends.
        QElapsedTimer clock;
        clock.start();
        // Short slices of 50 ms let the event loop run between waits; one long blocking wait would
        // leave a finished child unreaped, and the script would still see its pid.
        while (!script.waitForFinished(50) && clock.elapsed() < 60000)
            QCoreApplication::processEvents();
        // Standard output comes first and standard error after it, so the order of lines across
        // the two streams is lost. Tests search this text for the script's error message and show
        // it when a check fails.
        output = QString::fromUtf8(script.readAllStandardOutput() + script.readAllStandardError());
    }
    void quitProgram() override {}
};

// Gives the digest as 40 lower-case hex digits, reading through the device so the file need not be
// held in memory.
QByteArray sha1Of(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result().toHex();
}

// The program the script starts again: a shell script "app" in `install`
// that runs `body` (by default it leaves a file "restarted" beside itself).
QString fakeProgram(const QTemporaryDir &install, const QByteArray &body = "touch \"$(dirname \"$0\")/restarted\"\n")
{
    const QString program = install.filePath(QStringLiteral("app"));
    writeFile(program, "#!/bin/sh\n" + body);
    // Without the execute bit the script could not start the program, and the "restarted" marker
    // that tests look for would not appear.
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

// Archive names go in as one comma-separated string and are not XML-escaped. The three values are
// filled in by a single arg() call, so a percent sign in one of them is not taken for another
// placeholder.
QByteArray manifest(const QString &version, const QString &archives)
{
    return QStringLiteral("<Updates><ApplicationName>kv</ApplicationName><PackageUpdate><Name>%1</Name>"
                          "<Version>%2</Version><DownloadableArchives>%3</DownloadableArchives>"
                          "</PackageUpdate></Updates>")
        .arg(Package, version, archives)
        .toUtf8();
}

} // namespace

// Fixture for the check and the script tests. The members are declared in dependency order: the
// service holds a pointer to the environment, and reverse destruction removes the service first,
// then the environment, then the server.
class TestUpdateTerminalService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_repo;
    // A small file system mounted for a test, and the file size limit a test lowered.
    QString m_mounted;
    // Holds a value only while a test has the limit lowered; cleanup() uses that to decide whether
    // there is something to restore.
    std::optional<rlimit> m_savedFileLimit;
    std::unique_ptr<BackOfficeEmulator> m_server;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<UpdateTerminalService> m_service;
    // Not owned: the service takes the installer over in init(), so this pointer is valid only as
    // long as m_service lives.
    RecordingInstaller *m_installer = nullptr;

    // Version and file name are joined without a separator, the layout the service requests:
    // version "1.0.4-110" and name "core.7z" give "kv.package/1.0.4-110core.7z".
    QString archivePath(const QString &version, const QString &name) const
    {
        return m_repo.filePath(Package + QLatin1Char('/') + version + name);
    }

    // A published archive (folder `name` without ".7z") with its digest file,
    // capitals and the archive's name after a blank, as the repository tool writes it.
    void publish(const QString &version, const QString &name, const QByteArray &content = "v2")
    {
        const QString path = archivePath(version, name);
        // For "core.7z" the folder inside the archive is "core". A failed QVERIFY here leaves just
        // this helper; the calling test is marked failed but runs on.
        QVERIFY(make7z(path, QFileInfo(name).completeBaseName(), QStringLiteral("payload.txt"), content));
        QVERIFY(writeFile(path + QStringLiteral(".sha1"), sha1Of(path).toUpper() + " " + name.toUtf8() + "\n"));
    }

    // Paths come in the order in which the server lists its requests, so a comparison with a whole
    // list also shows that nothing else was fetched.
    QStringList requestedPaths() const
    {
        QStringList paths;
        for (const HttpRequest &request : m_server->requests())
            paths << request.path;
        return paths;
    }

    // Runs one check to its end; the question asked, if any.
    QList<QVariantList> runCheck()
    {
        // The spy has to exist before run(), or a question raised early would be missed. Each
        // entry holds the title, the text and the answer callback, in that order.
        QSignalSpy asked(m_service.get(), &IService::request);
        m_service->run();
        // QVERIFY expands to a bare return, which does not compile in a function returning a list,
        // hence the lambda. When the wait fails, only the lambda is left, and whatever was asked
        // so far is still returned.
        [&] { QVERIFY(waitFor(m_service->task(), 60000)); }();
        QList<QVariantList> questions;
        for (const QList<QVariant> &question : asked)
            questions << question;
        return questions;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard locations away from the user's own, which matters because
        // cleanup() deletes the application's local data folder recursively.
        QStandardPaths::setTestModeEnabled(true);
        // The installed version code the service compares with: manifests ending in -110 count as
        // newer, those ending in -109 do not.
        qApp->setProperty("VERSION_CODE", QStringLiteral("109"));
        // Keeps a proxy configured on the machine from catching the requests to 127.0.0.1.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void init()
    {
        // The temporary folder is shared by all tests of the class, so it is emptied and created
        // again here; otherwise one test's manifest or archives would be served to the next.
        QDir(m_repo.path()).removeRecursively();
        QDir().mkpath(m_repo.path());
        m_server = std::make_unique<BackOfficeEmulator>();
        m_server->setUpdateRepository(m_repo.path());
        QVERIFY(m_server->listen());
        // Written after listen(), since the port is known only then.
        QSettings().setValue(QLatin1String(UpdateTerminalService::BaseUrlSetting),
                             QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(RepositoryPath));
        m_env = std::make_unique<AppEnv>();
        // The test server speaks plain http, and with https required the service would give an
        // empty address for it (see repositoryAddress).
        m_env->useHttps.set(false);
        m_service = std::make_unique<UpdateTerminalService>(m_env.get());
        auto installer = std::make_unique<RecordingInstaller>();
        // Taken before the move below, which leaves the local unique_ptr empty.
        m_installer = installer.get();
        m_service->setInstaller(std::move(installer));
        // One second keeps the stalled-archive case well inside the 60 seconds runCheck() waits.
        m_service->setStallTimeoutMs(1000);
    }

    void cleanup()
    {
        // The service goes first, so it is no longer there when its folders are unmounted and
        // deleted below.
        m_service.reset();
        // The limit applies to the whole process, so leaving it lowered would make larger writes
        // fail in later tests.
        if (m_savedFileLimit)
            setrlimit(RLIMIT_FSIZE, &*m_savedFileLimit);
        m_savedFileLimit.reset();
        if (!m_mounted.isEmpty())
            umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH);
        m_mounted.clear();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).removeRecursively();
        QSettings().remove(QLatin1String(UpdateTerminalService::BaseUrlSetting));
    }

    void manifestRules_data()
    {
        // The code is the number after the first dash, compared with 109: "1.0.4-110-rc" gives 110
        // and is an update, while a missing or non-numeric code is not, even though the dotted
        // part is higher.
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("update");
        QTest::newRow("higher code") << "1.0.4-110" << true;
        QTest::newRow("code after a suffix") << "1.0.4-110-rc" << true;
        QTest::newRow("same code") << "1.0.3-109" << false;
        QTest::newRow("no code") << "1.0.4" << false;
        QTest::newRow("code not a number") << "1.0.4-abc" << false;
    }
    void manifestRules()
    {
        QFETCH(QString, version);
        QFETCH(bool, update);
        UpdateManifest parsed;
        // Parsing has to succeed in each row, also for versions without a usable code; it is the
        // comparison that turns those down.
        QVERIFY(UpdateManifest::parse(manifest(version, QStringLiteral("core.7z")), &parsed));
        QCOMPARE(parsed.isNewerThan(109), update);
    }

    // With two packages in one document, the later values replace the earlier ones instead of
    // adding to them: "a.7z" must not show up in the list.
    void lastElementOfEachNameWins()
    {
        const QByteArray xml = "<Updates><PackageUpdate><Name>a</Name><Version>1.0.0-100</Version>"
                               "<DownloadableArchives>a.7z</DownloadableArchives></PackageUpdate>"
                               "<PackageUpdate><Name>b</Name><Version>1.0.1-120</Version>"
                               "<DownloadableArchives> b.7z ,, c.7z</DownloadableArchives></PackageUpdate></Updates>";
        UpdateManifest parsed;
        QVERIFY(UpdateManifest::parse(xml, &parsed));
        QCOMPARE(parsed.name, QStringLiteral("b"));
        QCOMPARE(parsed.version, QStringLiteral("1.0.1-120"));
        // The list " b.7z ,, c.7z" yields two names: blanks around a name are trimmed and the
        // empty item between the commas is dropped.
        QCOMPARE(parsed.archives, QStringList({QStringLiteral("b.7z"), QStringLiteral("c.7z")}));
        // Name is closed by the wrong tag, so the document is not well-formed and parse() must
        // report failure.
        QVERIFY(!UpdateManifest::parse("<Updates><Name>x</Updates>", &parsed));
    }

    void plainNames_data()
    {
        // Names from the manifest become parts of local paths and of request paths. Letters,
        // digits, dots, dashes and underscores pass, but a name that is just "." or "..", or that
        // holds a slash, a blank or a non-ASCII letter, is refused.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("archive") << "core_1.0-x.7z" << true;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("climbs") << "../evil.7z" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("blank") << "" << false;
        QTest::newRow("space") << "a b.7z" << false;
        QTest::newRow("non-ascii") << QString::fromUtf8("ядро.7z") << false;
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(UpdateManifest::isPlainName(name), plain);
    }

    // The whole road: three archives fetched and checked, the question asked;
    // "no" removes what was downloaded, "yes" starts the installer and quits.
    void verifiedUpdateAsksAndFollowsTheAnswer()
    {
        QVERIFY(writeFile(m_repo.filePath(QStringLiteral("Updates.xml")),
                          manifest(QStringLiteral("1.0.4-110"), QStringLiteral("core.7z, qml.7z,icons.7z"))));
        for (const char *name : {"core.7z", "qml.7z", "icons.7z"})
            publish(QStringLiteral("1.0.4-110"), QLatin1String(name));

        QList<QVariantList> questions = runCheck();
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0][0].toString(), QStringLiteral("Доступно обновление"));
        QCOMPARE(questions[0][1].toString(), QStringLiteral("Обновление готово к установке. Перезапустить?"));
        // The version stands directly before the archive name in the request, whereas the stored
        // copy checked next goes by the manifest's name alone.
        QVERIFY(requestedPaths().contains(RepositoryPath + QStringLiteral("/") + Package
                                          + QStringLiteral("/1.0.4-110core.7z")));
        for (const char *name : {"core.7z", "qml.7z", "icons.7z"})
            QCOMPARE(sha1Of(m_service->archiveDir() + QLatin1Char('/') + QLatin1String(name)),
                     sha1Of(archivePath(QStringLiteral("1.0.4-110"), QLatin1String(name))));

        // The question's third argument carries the answer back to the service; calling it does
        // what the user's click would do.
        auto answer = questions[0][2].value<RequestCallback>();
        answer(false);
        QVERIFY(!QDir(m_service->tempDir()).exists());
        QVERIFY(m_installer->program.isEmpty());

        // The refusal deleted the downloads, so a second full check is needed before "yes" can be
        // tried. It also shows that the same service can run again after a refusal.
        questions = runCheck();
        QCOMPARE(questions.size(), 1);
        questions[0][2].value<RequestCallback>()(true);
        QVERIFY(m_installer->quit);
        QCOMPARE(m_installer->program, QStringLiteral("/bin/sh"));
        // The program is named by its pid and its start time (the 22nd field of its stat).
        QProcess startTime;
        // Counting fields by blanks works as long as the process name, the second field of stat,
        // contains none. The expected id then has the form "4321:98765", and the start time tells
        // this process from a later one that got the same pid.
        startTime.start(QStringLiteral("cut"), {QStringLiteral("-d "), QStringLiteral("-f22"),
                                                QStringLiteral("/proc/%1/stat").arg(QCoreApplication::applicationPid())});
        QVERIFY(startTime.waitForFinished());
        const QString programId = QString::number(QCoreApplication::applicationPid()) + QLatin1Char(':')
                                  + QString::fromLatin1(startTime.readAllStandardOutput().trimmed());
        // The first argument, the script's own path, is left out here and examined below.
        QCOMPARE(m_installer->arguments.mid(1), QStringList({programId, QCoreApplication::applicationFilePath(),
                                                             m_service->archiveDir()}));
        const QFileInfo script(m_installer->arguments.value(0));
        QVERIFY(script.exists());
        // The folder holding the script must not be readable for the group or for others.
        QCOMPARE(QFileInfo(script.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // Each failure ends the check with one warning naming its text; nothing is asked.
    void failuresEndTheCheck_data()
    {
        // The last column counts archive requests, the failing one included. 2 means core.7z and
        // the second archive were requested and icons.7z was not, as the check stops at the first
        // failure. 0 for the climbing name means the names are examined before any download, since
        // core.7z stands ahead of it in the list.
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("archivesFetched");
        QTest::newRow("second digest wrong") << "digest" << "Архивные материалы повреждены" << 2;
        QTest::newRow("archive 404") << "404" << "Отсутствует подключение к интернету" << 2;
        QTest::newRow("archive stalls") << "stall" << "Отсутствует подключение к интернету" << 2;
        QTest::newRow("digest file huge") << "huge-digest" << "Архивные материалы повреждены" << 2;
        QTest::newRow("name climbs out") << "traversal" << "Архивные материалы повреждены" << 0;
        QTest::newRow("manifest too long") << "huge-manifest" << "Ответ сервера слишком велик" << 0;
    }
    void failuresEndTheCheck()
    {
        QFETCH(QString, breakage);
        QFETCH(QString, logged);
        QFETCH(int, archivesFetched);
        const QString version = QStringLiteral("1.0.4-110");
        const QString second = breakage == QLatin1String("traversal") ? QStringLiteral("../evil.7z")
                                                                       : QStringLiteral("qml.7z");
        QVERIFY(writeFile(m_repo.filePath(QStringLiteral("Updates.xml")),
                          manifest(version, QStringLiteral("core.7z,%1,icons.7z").arg(second))));
        // The same three archives are published in every row, so that the breakage applied below
        // is the one thing that differs.
        for (const QString &name : {QStringLiteral("core.7z"), QStringLiteral("qml.7z"), QStringLiteral("icons.7z")})
            publish(version, name);
        // Must equal the requested path exactly, double slash included, or the fault would not be
        // applied.
        const QString secondPath = RepositoryPath + QStringLiteral("/") + Package + QLatin1Char('/') + version + second;
        // Forty letters "a" have the form of a SHA-1 digest, so the failure comes from the
        // comparison with the archive and not from an unreadable digest file. The huge digest file
        // further down starts with the correct digest and adds 1 MiB of blanks, and the huge
        // manifest is well-formed and names a newer version behind a 2 MiB comment, so in both
        // cases size alone is the reason to refuse.
        if (breakage == QLatin1String("digest"))
            QVERIFY(writeFile(archivePath(version, second) + QStringLiteral(".sha1"), QByteArray(40, 'a')));
        else if (breakage == QLatin1String("404"))
            m_server->addFault(secondPath, BackOfficeEmulator::Fault::reply(404, "{}"));
        else if (breakage == QLatin1String("stall"))
            m_server->addFault(secondPath, BackOfficeEmulator::Fault::hang());
        else if (breakage == QLatin1String("huge-manifest"))
            QVERIFY(writeFile(m_repo.filePath(QStringLiteral("Updates.xml")),
                              manifest(version, QStringLiteral("core.7z")) + "<!--" + QByteArray(2 << 20, 'x') + "-->"));
        else if (breakage == QLatin1String("huge-digest"))
            QVERIFY(writeFile(archivePath(version, second) + QStringLiteral(".sha1"),
                              sha1Of(archivePath(version, second)) + QByteArray(1 << 20, ' ')));

        LogCapture log;
        QVERIFY(runCheck().isEmpty());
        const auto warnings = log.matching(QStringLiteral("[UPDATER] op=run status=error"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].message.contains(logged), qPrintable(warnings[0].message));
        // Digest requests end in ".7z.sha1" and so are not counted.
        int fetched = 0;
        for (const QString &path : requestedPaths())
            fetched += path.endsWith(QLatin1String(".7z")) ? 1 : 0;
        QCOMPARE(fetched, archivesFetched);
        QVERIFY(!QFile::exists(m_service->tempDir() + QStringLiteral("/evil.7z")));
        QVERIFY(!QFile::exists(m_repo.filePath(QStringLiteral("evil.7z"))));
    }

    // No update, and nothing logged: a document that is not XML, or no newer code.
    void noUpdateIsNoFailure_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("not xml") << QByteArray("<Updates><Name>");
        QTest::newRow("same code") << manifest(QStringLiteral("1.0.3-109"), QStringLiteral("core.7z"));
        // Each entity repeats the one before ten times: 10 characters for a, 100 for b, 1,000 for
        // c and 10,000 for d. The version's code 110 is newer than 109, so the absence of a
        // question shows that the document as a whole is not accepted as an update.
        QTest::newRow("entities") << QByteArray("<!DOCTYPE u [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;"
                                                "&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                                "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                                                "]><Updates><Name>&d;</Name><Version>1.0.4-110</Version>"
                                                "<DownloadableArchives>&d;</DownloadableArchives></Updates>");
    }
    void noUpdateIsNoFailure()
    {
        QFETCH(QByteArray, document);
        QVERIFY(writeFile(m_repo.filePath(QStringLiteral("Updates.xml")), document));
        LogCapture log;
        QVERIFY(runCheck().isEmpty());
        QVERIFY(log.matching(QStringLiteral("[UPDATER] op=run status=error")).isEmpty());
        // The manifest is the single request: no archive or digest is fetched when there is no
        // update.
        QCOMPARE(requestedPaths(), QStringList{RepositoryPath + QStringLiteral("Updates.xml")});
    }

    // A repository that accepts the check and never answers holds no thread,
    // and the service goes at once (a quit). The request, ended afterwards as
    // a quit ends it, finds the service gone.
    void silentRepositoryHoldsNothing()
    {
        BackOfficeEmulator::Fault stall = BackOfficeEmulator::Fault::hang();
        stall.times = -1;
        m_server->addFault(BackOfficeEmulator::updateManifestPath(), stall);
        m_service->run();
        // The service must be destroyed while its request is under way, so the test first waits
        // until the server has seen it.
        QTRY_COMPARE(requestedPaths(), QStringList{RepositoryPath + QStringLiteral("Updates.xml")});
        // An idle pool proves that no worker thread is blocked on the answer; the next check rules
        // out that the pool is idle merely because the run has ended.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QVERIFY(!m_service->task().isFinished());
        // A copy of the future shares its state, so the run can still be watched after the service
        // that started it is gone.
        const QFuture<void> run = m_service->task();
        QElapsedTimer clock;
        clock.start();
        m_service.reset();
        qInfo("the service went in %lld ms", qlonglong(clock.elapsed()));
        // Waiting for the request would take its whole time-out.
        QVERIFY2(clock.elapsed() < AsyncHttpRequest::GetTimeoutMs / 3, qPrintable(QString::number(clock.elapsed())));
        // Exactly one request outlived the service. Ending it lets the run finish, and whatever
        // follows the request must then cope without the service.
        QCOMPARE(AsyncHttpRequest::abortAll(), 1);
        QVERIFY(waitFor(run));
    }

    // Outside a local run only https is used, and a local run without a
    // configured repository checks nothing.
    void repositoryAddress()
    {
        const QString key = QLatin1String(UpdateTerminalService::BaseUrlSetting);
        // Four combinations follow. With https off, the configured http address is used; with
        // https on, that same address is refused and the result is empty. With the setting
        // removed, https on gives the built-in https address and https off gives none.
        QCOMPARE(m_service->baseUrl().scheme(), QStringLiteral("http"));
        m_env->useHttps.set(true);
        QVERIFY(m_service->baseUrl().isEmpty());
        QSettings().remove(key);
        QCOMPARE(m_service->baseUrl().scheme(), QStringLiteral("https"));
        QVERIFY(m_service->baseUrl().path().endsWith(RepositoryPath));
        m_env->useHttps.set(false);
        QVERIFY(m_service->baseUrl().isEmpty());
        // With an empty address the check must still finish, without a question and without a
        // request.
        QVERIFY(runCheck().isEmpty());
        QVERIFY(m_server->requests().isEmpty());
    }

    // A redirect to another origin is not followed: nothing reaches the other host.
    void redirectsStayOnTheirOrigin()
    {
        RawHttpServer other;
        QVERIFY(other.listen());
        // This server would offer a newer version, so a followed redirect would show up in its
        // request list.
        other.setScript([](const HttpRequest &) {
            return RawHttpServer::Reply{RawHttpServer::response(200, manifest(QStringLiteral("1.0.4-110"), "a.7z"))};
        });
        RawHttpServer repository;
        QVERIFY(repository.listen());
        // Same host, different port: that alone makes it another origin.
        const QByteArray elsewhere = QStringLiteral("http://127.0.0.1:%1%2Updates.xml").arg(other.port()).arg(RepositoryPath).toUtf8();
        repository.setScript([elsewhere](const HttpRequest &) {
            return RawHttpServer::Reply{RawHttpServer::response(302, {}, {{"Location", elsewhere}})};
        });
        // Replaces the address set in init(). The service already exists, but it picks up the
        // changed setting when the check runs.
        QSettings().setValue(QLatin1String(UpdateTerminalService::BaseUrlSetting),
                             QStringLiteral("http://127.0.0.1:%1%2").arg(repository.port()).arg(RepositoryPath));
        LogCapture log;
        QVERIFY(runCheck().isEmpty());
        // One request also means that the redirect answer is not retried.
        QCOMPARE(repository.requests().size(), 1);
        QVERIFY(other.requests().isEmpty());
    }

    // The script on a throw-away install folder: each archive's folder is
    // replaced, and the program starts again, also after a broken archive.
    void scriptReplacesFoldersAndRestarts()
    {
        QTemporaryDir install;
        const QString program = fakeProgram(install);
        QVERIFY(writeFile(install.filePath(QStringLiteral("core/old.txt")), "old"));
        QVERIFY(writeFile(install.filePath(QStringLiteral("keep/keep.txt")), "keep"));

        QTemporaryDir temp;
        const QString archives = temp.filePath(QStringLiteral("archive"));
        // One archive covers three cases: "core" has the archive's own name and is replaced whole,
        // so old.txt disappears; "keep" is merged and retains its file; notes.txt lands at the top
        // of the install folder.
        QVERIFY(make7z(archives + QStringLiteral("/core.7z"), {{QStringLiteral("core/new.txt"), "new"},
                                                               {QStringLiteral("keep/added.txt"), "added"},
                                                               {QStringLiteral("notes.txt"), "notes"}}));
        ImmediateInstaller installer;
        installer.install(temp.path(), archives, program);
        QVERIFY2(QFile::exists(install.filePath(QStringLiteral("restarted"))), qPrintable(installer.output));
        QVERIFY(!QFile::exists(install.filePath(QStringLiteral("core/old.txt"))));
        QVERIFY(QFile::exists(install.filePath(QStringLiteral("core/new.txt"))));
        // The rest of the archive is laid over the install folder.
        QVERIFY(QFile::exists(install.filePath(QStringLiteral("keep/keep.txt"))));
        QVERIFY(QFile::exists(install.filePath(QStringLiteral("keep/added.txt"))));
        QVERIFY(QFile::exists(install.filePath(QStringLiteral("notes.txt"))));
        // The staging folder must be gone once the update is done.
        QVERIFY(!QFile::exists(install.filePath(QStringLiteral(".update-staging"))));

        // The marker from the first run is removed, so finding it again proves a second start.
        QFile::remove(install.filePath(QStringLiteral("restarted")));
        QVERIFY(writeFile(archives + QStringLiteral("/broken.7z"), "not an archive"));
        installer.install(temp.path(), archives, program);
        QVERIFY(QFile::exists(install.filePath(QStringLiteral("restarted"))));
        QVERIFY(installer.output.contains(QStringLiteral("Произошла ошибка при обновлении")));
    }

    // An archive that cannot be stored whole (a full file system, a file size
    // limit) is never offered: the check ends with "Невозможно записать файл"
    // and nothing of the archive is left.
    void archiveThatCannotBeStoredIsNeverOffered_data()
    {
        // Both limits are 64 KiB, 65,536 bytes. An archive of 65,546 bytes overshoots by 10, so
        // nearly all of it can be stored and the error concerns only the tail, which may surface
        // as late as a flush; 300 KiB fails long before the end.
        QTest::addColumn<QString>("disk");
        QTest::addColumn<int>("archiveBytes");
        QTest::newRow("full file system, far over") << "tmpfs" << 300 * 1024;
        QTest::newRow("full file system, a few bytes over") << "tmpfs" << 64 * 1024 + 10;
        QTest::newRow("file size limit") << "limit" << 300 * 1024;
        QTest::newRow("file size limit, a few bytes over") << "limit" << 64 * 1024 + 10;
    }
    void archiveThatCannotBeStoredIsNeverOffered()
    {
        QFETCH(QString, disk);
        QFETCH(int, archiveBytes);
        const QString version = QStringLiteral("1.0.4-110");
        QVERIFY(writeFile(m_repo.filePath(QStringLiteral("Updates.xml")), manifest(version, QStringLiteral("core.7z"))));
        // Random bytes suffice, as this check ends before anything is unpacked. The digest matches
        // the full content, so storing the file is the one step that can fail. The published files
        // are written before the limit is lowered, because it would hit them too.
        const QByteArray content = randomBytes(archiveBytes);
        const QString published = archivePath(version, QStringLiteral("core.7z"));
        QVERIFY(writeFile(published, content));
        QVERIFY(writeFile(published + QStringLiteral(".sha1"), QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex()));
        if (disk == QLatin1String("tmpfs")) {
            // The mount point has to exist before the mount.
            QVERIFY(QDir().mkpath(m_service->tempDir()));
            if (::mount("tmpfs", QFile::encodeName(m_service->tempDir()).constData(), "tmpfs", 0, "size=64k") != 0)
                QSKIP("mounting a file system is not permitted here");
            // Set only after a successful mount, so a skipped row gives cleanup() nothing to
            // unmount.
            m_mounted = m_service->tempDir();
        } else {
            rlimit limit{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
            m_savedFileLimit = limit;
            // Only the soft limit is lowered; the hard one stays, which lets cleanup() raise the
            // soft limit again without special rights.
            limit.rlim_cur = 64 * 1024;
            // By default this signal ends the process when a write passes the limit. Ignored, it
            // lets the write fail with an error the service can report, so it has to be set before
            // the limit takes effect.
            std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }

        LogCapture log;
        QVERIFY(runCheck().isEmpty());
        const auto warnings = log.matching(QStringLiteral("[UPDATER] op=run status=error"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].message.contains(QStringLiteral("Невозможно записать файл")), qPrintable(warnings[0].message));
        // Hidden files are listed as well, so a partial file under a dotted name would be noticed.
        QCOMPARE(QDir(m_service->archiveDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Every archive is unpacked before anything installed is touched: a cut
    // archive leaves the install folder exactly as it was, and the program
    // starts again.
    void aDamagedArchiveLeavesTheProgramAsItWas()
    {
        QTemporaryDir install;
        const QString program = fakeProgram(install);
        QVERIFY(writeFile(install.filePath(QStringLiteral("core/old.txt")), "old"));
        QVERIFY(writeFile(install.filePath(QStringLiteral("qml/old.qml")), "old"));
        // Taken once the program and both folders are in place; contents are compared as well as
        // names.
        const QMap<QString, QByteArray> before = tree(install.path());

        QTemporaryDir temp;
        const QString archives = temp.filePath(QStringLiteral("archive"));
        QVERIFY(make7z(archives + QStringLiteral("/core.7z"), QStringLiteral("core"), QStringLiteral("new.txt"), "new"));
        // Random data hardly compresses, so the archive stays near 200 KiB and halving it removes
        // a real part of the content. The core archive beside it is intact, which shows that a
        // good archive is not applied when another one is bad.
        QVERIFY(make7z(archives + QStringLiteral("/qml.7z"), QStringLiteral("qml"), QStringLiteral("new.qml"),
                       randomBytes(200 * 1024)));
        QFile cut(archives + QStringLiteral("/qml.7z"));
        QVERIFY(cut.resize(cut.size() / 2));

        ImmediateInstaller installer;
        installer.install(temp.path(), archives, program);
        QVERIFY2(installer.output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(installer.output));
        QMap<QString, QByteArray> after = tree(install.path());
        // The restarted program leaves one extra file. Removing it checks that the restart
        // happened and makes the two trees comparable; any other leftover fails the comparison
        // below.
        QVERIFY2(after.remove(QStringLiteral("restarted")) == 1, qPrintable(installer.output));
        QCOMPARE(after, before);
    }

    // The script waits for the program as long as its quit may take (a last
    // exchange with the back office can hold it more than ten seconds), so
    // the program it starts never meets the one still quitting.
    void theScriptWaitsForTheProgramToEnd()
    {
        // Twelve seconds lies beyond the ten mentioned above, so a script that gave up at ten
        // would start the program too early.
        QProcess quitting;
        quitting.start(QStringLiteral("sleep"), {QStringLiteral("12")});
        // The pid is needed for the fake program's body below and is available only once the
        // process has started.
        QVERIFY(quitting.waitForStarted());
        QTemporaryDir install;
        const QString program =
            fakeProgram(install, QStringLiteral("if kill -0 %1 2>/dev/null; then echo early; else echo late; fi > "
                                                "\"$(dirname \"$0\")/restarted\"\n")
                                     .arg(quitting.processId())
                                     .toUtf8());
        QTemporaryDir temp;
        const QString archives = temp.filePath(QStringLiteral("archive"));
        QVERIFY(make7z(archives + QStringLiteral("/core.7z"), QStringLiteral("core"), QStringLiteral("new.txt"), "new"));

        ImmediateInstaller installer;
        installer.runningPid = quitting.processId();
        installer.install(temp.path(), archives, program);
        QFile restarted(install.filePath(QStringLiteral("restarted")));
        QVERIFY2(restarted.open(QIODevice::ReadOnly), qPrintable(installer.output));
        QCOMPARE(restarted.readAll(), QByteArray("late\n"));
        // The wait must not cost the update itself: the new file has to be in place too.
        QVERIFY(QFile::exists(install.filePath(QStringLiteral("core/new.txt"))));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the generated moc code has to be included
// at the end, after the declaration it refers to.
KV_TEST_GUILESS_MAIN(TestUpdateTerminalService)
#include "tst_updateterminalservice.moc"
