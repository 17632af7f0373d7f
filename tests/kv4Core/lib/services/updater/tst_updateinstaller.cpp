#include "services/updater/updateinstaller.h"
#include "testcaseregistry.h"
#include "updatearchives.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// The update script itself, run by /bin/sh on an install folder that lies on a
// small file system of its own: every step of it killed, every step of it
// meeting a full disk, left-overs of earlier runs, links that lead outside,
// two scripts at once, a program that does not end or whose pid another
// process took, a read-only install folder and names with blanks and a
// trailing newline.
namespace {

// The helper beside the program that swaps two folders at once, as built.
const QString Exchanger = QStringLiteral(KV_BINARY_DIR "/src/kv4App/korvantis-exchange-folders");
const QString ExchangerName = QStringLiteral("korvantis-exchange-folders");

const QStringList ProgramArguments{QStringLiteral("--host"), QStringLiteral("https://bo.example"),
                                   QStringLiteral("--uuid"), QStringLiteral("a b 'c'"), QStringLiteral("--mqtt")};

// Whether the process is stopped (by the script's own SIGSTOP at the step a test named).
bool stopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "T";
}

// Fills the file system `path` lies on, page by page; the filler file.
QString fillDisk(const QString &folder)
{
    const QString path = folder + QStringLiteral("/filler");
    // Closed on exec: a process another site starts meanwhile must not hold
    // the filler, which would keep this disk full after it is removed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const QByteArray chunk(4096, 'f');
    while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
    }
    while (::write(fd, chunk.constData(), 1) > 0) {
    }
    ::close(fd);
    return path;
}

// The start time of process `pid`: the 22nd field of its stat.
QString startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return QString::fromLatin1(text.mid(text.lastIndexOf(')') + 2).split(' ').value(19));
}

// The id of a program that has ended, as the program names itself to the
// script: its pid and its start time, so that a pid taken again since (by any
// of the many short processes of runs side by side) is not taken for it.
QString endedProgram()
{
    QProcess ended;
    ended.start(QStringLiteral("cat"));
    ended.waitForStarted();
    const QString id = QString::number(ended.processId()) + QLatin1Char(':') + startTimeOf(ended.processId());
    ended.closeWriteChannel();
    ended.waitForFinished();
    return id;
}

// A program that writes its arguments and adds its version to the files its
// environment names: each site's runs start it with that site's files.
QByteArray program(const char *version)
{
    return "#!/bin/sh\n# " + QByteArray(version) + "\nprintf '%s\\n' \"$@\" > \"$KV_TEST_RESTARTED\"\necho " +
           QByteArray(version) + " >> \"$KV_TEST_STARTS\"\n";
}

// An old version, the new one, and the archives that make the new one of it.
struct Versions
{
    QMap<QString, QByteArray> old;
    QMap<QString, QByteArray> fresh;
    QString archives;
};

// A small file system of its own with the install folder on it, and the files
// the program started from it writes. One run of the script touches one site
// only, so the runs of a loop over the steps run side by side, each on a site
// of its own.
struct Site
{
    QString script;
    QString disk;      // the small file system
    QString install;   // the install folder on it
    QString restarted; // what the program started again writes: its arguments
    QString startsFile; // one line per start of the program: its version
    QString output;    // the last run's
    QString copies;    // this site's own copies of archive folders
    Versions versions;
    // The installed version's helper: "real" (the one built), "none" (an older
    // version without it) or "refusing" (as on a file system that cannot exchange).
    QString helper = QStringLiteral("real");

    // The versions started since the last call, in order.
    QStringList starts() const
    {
        QFile file(startsFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList started = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        file.remove();
        return started;
    }

    // Starts the script for the program `programId` ("pid" or "pid:start").
    void startScript(QProcess &process, const QString &archives, const QString &programId,
                     const QStringList &extraEnvironment = {}, const QStringList &runAs = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV_UPDATE_WAIT_STEP"), QStringLiteral("0.02"));
        environment.insert(QStringLiteral("KV_TEST_RESTARTED"), restarted);
        environment.insert(QStringLiteral("KV_TEST_STARTS"), startsFile);
        for (const QString &pair : extraEnvironment)
            environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
        const QStringList arguments =
            QStringList{script, programId, install + QStringLiteral("/app"), archives} + ProgramArguments;
        if (runAs.isEmpty())
            process.start(QStringLiteral("/bin/sh"), arguments);
        else
            process.start(runAs.first(), runAs.mid(1) + QStringList{QStringLiteral("/bin/sh")} + arguments);
    }

    // Runs the script; with `stopAt`, stops it at that step and calls `atStop`
    // before it is killed (`kill`) or goes on. Its exit code, -1 when killed.
    int run(const QString &archives, int stopAt = 0, bool kill = false, const std::function<void()> &atStop = {},
            QStringList extraEnvironment = {}, const QString &programId = {}, const QStringList &runAs = {})
    {
        QProcess process;
        if (stopAt > 0)
            extraEnvironment << QStringLiteral("KV_UPDATE_TEST_STOP_AT=%1").arg(stopAt);
        startScript(process, archives, programId.isNull() ? endedProgram() : programId, extraEnvironment, runAs);
        if (!process.waitForStarted())
            return -2;
        if (stopAt > 0) {
            QElapsedTimer clock;
            clock.start();
            while (!stopped(process.processId()) && process.state() == QProcess::Running && clock.elapsed() < 30000)
                QThread::msleep(5);
            if (process.state() == QProcess::Running) {
                if (atStop)
                    atStop();
                ::kill(pid_t(process.processId()), kill ? SIGKILL : SIGCONT);
            }
        }
        process.waitForFinished(60000);
        output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
    }

    // "old", "new", or what else the install folder holds.
    QString installed() const
    {
        QMap<QString, QByteArray> now = tree(install);
        now.remove(ExchangerName);
        if (!QFileInfo::exists(install))
            return QStringLiteral("none");
        return now == versions.old ? QStringLiteral("old") : now == versions.fresh ? QStringLiteral("new") : QStringLiteral("mix");
    }

    // What lies beside the install folder on its disk (the filler aside).
    QStringList beside() const
    {
        QStringList names = QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.removeAll(QFileInfo(install).fileName());
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

    // The program was started again, with its arguments.
    bool restartedWithArguments() const
    {
        QFile file(restarted);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString written = QString::fromUtf8(file.readAll());
        file.close();
        file.remove();
        return written == ProgramArguments.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    // The steps of the last run, by their names.
    QStringList steps() const
    {
        QStringList names;
        for (const QString &line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("step ")))
                names << line.section(QLatin1Char(' '), 2);
        return names;
    }

    // Installs the old version afresh; whether all of it was written.
    bool installOld() const
    {
        QDir(install).removeRecursively();
        for (auto it = versions.old.begin(); it != versions.old.end(); ++it)
            if (!writeFile(install + QLatin1Char('/') + it.key(), it.value()))
                return false;
        QFile(install + QStringLiteral("/app")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString exchanger = install + QLatin1Char('/') + ExchangerName;
        if (helper == QLatin1String("real") && !QFile::copy(Exchanger, exchanger))
            return false;
        if (helper == QLatin1String("refusing") &&
            !writeFile(exchanger, "#!/bin/sh\necho \"cannot exchange $1 and $2: Invalid argument\" >&2\nexit 1\n"))
            return false;
        QFile(exchanger).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return true;
    }

    // The disk emptied, nothing started yet, the old version installed.
    bool reset() const
    {
        QDir(disk).removeRecursively();
        QDir().mkpath(disk);
        QFile::remove(restarted);
        QFile::remove(startsFile);
        return installOld();
    }

    // This site's own copy of the archive folder `archives`: the script marks
    // there which update it tried for which program, so sites side by side
    // each keep theirs.
    QString ownCopy(const QString &archives) const
    {
        const QString copy = copies + QLatin1Char('/') + QFileInfo(archives).fileName();
        if (!QFileInfo::exists(copy)) {
            QDir().mkpath(copy);
            for (const QString &name : QDir(archives).entryList({QStringLiteral("*.7z")}, QDir::Files))
                QFile::copy(archives + QLatin1Char('/') + name, copy + QLatin1Char('/') + name);
        }
        return copy;
    }

    // A whole run: the steps it takes, by their names.
    QStringList wholeRun()
    {
        installOld();
        run(versions.archives);
        const QStringList names = steps();
        installOld();
        return names;
    }
};

// What a run killed before one step left, what the next run (which only puts
// things right) left, and what a run with the archives after it left.
struct KilledAt
{
    bool reset = false;
    int killed = 0;
    QString right;
    QMap<QString, QByteArray> staged; // under the staging name, the helper aside
    QByteArray journal;
    bool restartedAtKill = false;
    int recovered = 0;
    QString after;
    QStringList besideAfter;
    bool restartedAfter = false;
    QString recoverOutput;
    int again = 0;
    QString afterAgain;
    QStringList besideAgain;
};

// What a run that met a full disk before one step left.
struct DiskFullAt
{
    bool reset = false;
    QString right;
    QString output;
    QStringList beside;
    bool restarted = false;
};

// What two scripts for one program at once left.
struct TwoScripts
{
    bool reset = false;
    bool started = false;
    bool finished = false;
    int exitCodes = -1;
    QString output;
    QString installed;
    QStringList beside;
    QStringList starts;
};

class TestUpdateInstaller : public QObject
{
    Q_OBJECT

    QTemporaryDir m_base;
    // The site of the tests that run one script at a time; the loops over the
    // steps use it and the others beside it.
    std::deque<Site> m_sites{1};
    Site &m_site = m_sites.front();
    QString m_archives;    // the update's archives (elsewhere)
    QString m_noArchives;  // an empty archive folder: a run that only recovers
    QList<QString> m_mounted;
    Versions m_full;
    // A version of a few small files, for the tests that run the script
    // many times and need no full disk.
    Versions m_small;

    // The step before which a kill leaves the new version in place after the next
    // run: right after the exchange, or between the two renames.
    static int firstNewAfterKill(const QStringList &names)
    {
        return int(names.indexOf(names.contains(QStringLiteral("set aside")) ? QStringLiteral("put in place")
                                                                               : QStringLiteral("journal swapped"))) +
               1;
    }

    static void addHelperRows()
    {
        QTest::addColumn<QString>("helper");
        QTest::newRow("exchange") << "real";
        QTest::newRow("two renames, no helper") << "none";
    }

    // Steps (or runs) 1 to `count`, each given to `work` with a site of its
    // own (the test site's versions and helper, its own copy of the archives),
    // a few sites at a time; what each left, by step.
    template <typename Outcome>
    QList<Outcome> everyStep(int count, const std::function<Outcome(Site &, int)> &work)
    {
        QList<Outcome> outcomes(count);
        Outcome *const byStep = outcomes.data();
        std::atomic<int> next{1};
        QList<QThread *> threads;
        const Versions versions = m_site.versions;
        const QString helper = m_site.helper;
        for (Site &site : m_sites) {
            site.versions = versions;
            site.versions.archives = site.ownCopy(versions.archives);
            site.helper = helper;
            threads << QThread::create([&, at = &site] {
                for (int step = next++; step <= count; step = next++)
                    byStep[step - 1] = work(*at, step);
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        return outcomes;
    }

    // The small version installed from now on in this test.
    void useSmallVersions()
    {
        m_site.versions = m_small;
        m_archives = m_small.archives;
        QVERIFY(m_site.installOld());
    }

    // Mounts a small file system of its own at `disk`.
    bool mountDisk(const QString &disk)
    {
        if (!QDir().mkpath(disk) || ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=8m") != 0)
            return false;
        m_mounted << disk;
        return true;
    }

private slots:
    void initTestCase()
    {
        m_archives = m_base.filePath(QStringLiteral("archives"));
        m_noArchives = m_base.filePath(QStringLiteral("none"));
        // The program's own output, where a program run by another user may write too.
        QVERIFY(QDir().mkpath(m_base.filePath(QStringLiteral("out"))));
        QVERIFY(::chmod(QFile::encodeName(m_base.filePath(QStringLiteral("out"))).constData(), 0777) == 0);
        const QString script = m_base.filePath(QStringLiteral("update.sh"));
        QVERIFY(writeFile(script, UpdateInstaller::scriptText()));
        QVERIFY(QDir().mkpath(m_noArchives));
        // A run is some forty short processes one after another, and spends
        // its time waiting for each to be scheduled and started far more
        // than computing: on a busy machine that wait is most of a second a
        // process. Twelve sites side by side wait at once, whatever the cores
        // (43 s against 31 s on 6 busy cores, 101 s against 83 s beside stress -c 6).
        const int sites = 12;
        m_sites.resize(size_t(sites));
        for (int i = 0; i < sites; ++i) {
            Site &site = m_sites[size_t(i)];
            site.script = script;
            site.disk = m_base.filePath(QStringLiteral("disk%1").arg(i));
            site.restarted = m_base.filePath(QStringLiteral("out/restarted%1").arg(i));
            site.startsFile = m_base.filePath(QStringLiteral("out/starts%1").arg(i));
            site.install = site.disk + QStringLiteral("/kv");
            site.copies = m_base.filePath(QStringLiteral("archives%1").arg(i));
            if (!mountDisk(site.disk))
                QSKIP("mounting a file system is not permitted here");
        }

        m_full.old = {{QStringLiteral("app"), program("1")},
                      {QStringLiteral("program.bin"), randomBytes(600000)},
                      {QStringLiteral("lib/libkv.so"), randomBytes(200000)},
                      {QStringLiteral("lib/old-only.so"), "old"},
                      {QStringLiteral("lib/libkv.so.1"), "->libkv.so"},
                      {QStringLiteral("qml/main.qml"), "old"},
                      {QStringLiteral("7za"), "kept"}};
        // The new program is larger: a full disk cuts its copy.
        const QMap<QString, QByteArray> lib{{QStringLiteral("app"), program("2")},
                                            {QStringLiteral("program.bin"), randomBytes(1100000)},
                                            {QStringLiteral("lib/libkv.so"), randomBytes(200000)},
                                            {QStringLiteral("lib/libkv.so.2"), "->libkv.so"},
                                            {QStringLiteral("lib/new-only.so"), "new"}};
        QVERIFY(make7z(m_archives + QStringLiteral("/lib.7z"), lib));
        QVERIFY(make7z(m_archives + QStringLiteral("/qml.7z"), {{QStringLiteral("qml/main.qml"), "new"}}));
        // The archive's folder replaces the installed one whole; the rest is laid over.
        m_full.fresh = {{QStringLiteral("7za"), "kept"}, {QStringLiteral("qml/main.qml"), "new"}};
        m_full.fresh.insert(lib);
        m_full.archives = m_archives;

        m_small.old = {{QStringLiteral("app"), program("1")},
                       {QStringLiteral("lib/libkv.so"), "old"},
                       {QStringLiteral("qml/main.qml"), "old"}};
        const QMap<QString, QByteArray> smallLib{{QStringLiteral("app"), program("2")},
                                                 {QStringLiteral("lib/libkv.so"), "new"}};
        m_small.archives = m_base.filePath(QStringLiteral("small"));
        QVERIFY(make7z(m_small.archives + QStringLiteral("/lib.7z"), smallLib));
        QVERIFY(make7z(m_small.archives + QStringLiteral("/qml.7z"), {{QStringLiteral("qml/main.qml"), "new"}}));
        m_small.fresh = smallLib;
        m_small.fresh.insert(QStringLiteral("qml/main.qml"), "new");
        cleanup();
    }

    void init() { QVERIFY(m_site.reset()); }

    void cleanup()
    {
        m_site.helper = QStringLiteral("real");
        m_site.install = m_site.disk + QStringLiteral("/kv");
        m_site.versions = m_full;
        m_archives = m_full.archives;
    }

    void cleanupTestCase()
    {
        for (const QString &disk : std::as_const(m_mounted))
            ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    }

    // A whole run installs the new version, leaves nothing beside it and starts
    // the program again with the arguments it had: swapped in by the helper, or
    // by two renames when the installed version has none or it is refused.
    void wholeUpdate_data()
    {
        addHelperRows();
        QTest::newRow("exchange refused, two renames") << "refusing";
    }
    void wholeUpdate()
    {
        QFETCH(QString, helper);
        m_site.helper = helper;
        QVERIFY(m_site.installOld());
        QCOMPARE(m_site.run(m_archives), 0);
        QVERIFY2(m_site.steps().contains(QStringLiteral("exchange")), qPrintable(m_site.output));
        QCOMPARE(m_site.steps().contains(QStringLiteral("set aside")), helper != QLatin1String("real"));
        QCOMPARE(m_site.output.contains(QStringLiteral("Invalid argument")), helper == QLatin1String("refusing"));
        QVERIFY2(!m_site.output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(m_site.output));
        QCOMPARE(m_site.installed(), QStringLiteral("new"));
        QCOMPARE(m_site.beside(), QStringList());
        QVERIFY2(m_site.restartedWithArguments(), qPrintable(m_site.output));
        QCOMPARE(tree(m_site.install).value(QStringLiteral("lib/libkv.so.2")), QByteArray("->libkv.so"));
    }

    // Killed before each step in turn: what is installed right then, and after the
    // next run (which only puts things right), is the old version or the new
    // one whole; a run with the archives afterwards installs the new one. With
    // the exchange the install folder's name is there at every step.
    void killedAtEveryStep_data() { addHelperRows(); }
    void killedAtEveryStep()
    {
        QFETCH(QString, helper);
        m_site.helper = helper;
        const QStringList names = m_site.wholeRun();
        QVERIFY2(names.size() >= 10, qPrintable(m_site.output));
        const int firstNew = firstNewAfterKill(names);
        QVERIFY(firstNew > 0);
        const QList<KilledAt> outcomes = everyStep<KilledAt>(int(names.size()), [&](Site &site, int step) {
            KilledAt at;
            if (!(at.reset = site.reset()))
                return at;
            at.killed = site.run(site.versions.archives, step, true);
            at.right = site.installed();
            at.staged = tree(site.disk + QStringLiteral("/.kv.update-staging"));
            at.journal = tree(site.disk).value(QStringLiteral(".kv.update-journal"));
            at.restartedAtKill = QFile::exists(site.restarted);
            at.recovered = site.run(m_noArchives);
            at.after = site.installed();
            at.besideAfter = site.beside();
            at.restartedAfter = site.restartedWithArguments();
            at.recoverOutput = site.output;
            at.again = site.run(site.versions.archives);
            at.afterAgain = site.installed();
            at.besideAgain = site.beside();
            return at;
        });
        for (int step = 1; step <= names.size(); ++step) {
            const KilledAt &at = outcomes[step - 1];
            QVERIFY(at.reset);
            QCOMPARE(at.killed, -1);
            if (helper == QLatin1String("none") && step == firstNew) {
                // Only between the two renames is the install folder's name empty for a moment.
                QCOMPARE(at.right, QStringLiteral("none"));
            } else if (step == firstNew) {
                // Right after the exchange: the new version in place, the old one
                // under the staging name, the journal still at swapping.
                QCOMPARE(at.right, QStringLiteral("new"));
                QMap<QString, QByteArray> staged = at.staged;
                QVERIFY(staged.remove(ExchangerName) == 1);
                QVERIFY(staged == m_site.versions.old);
                QCOMPARE(at.journal, QByteArray("swapping\n"));
            } else {
                QVERIFY2(at.right == QLatin1String("old") || at.right == QLatin1String("new"), qPrintable(names[step - 1]));
            }
            QVERIFY(!at.restartedAtKill);

            QCOMPARE(at.recovered, 0);
            qInfo("killed before step %d (%s): %s, after the next run %s", step, qPrintable(names[step - 1]),
                  qPrintable(at.right), qPrintable(at.after));
            QCOMPARE(at.after, step < firstNew ? QStringLiteral("old") : QStringLiteral("new"));
            QCOMPARE(at.besideAfter, QStringList());
            QVERIFY2(at.restartedAfter, qPrintable(at.recoverOutput));

            QCOMPARE(at.again, 0);
            QCOMPARE(at.afterAgain, QStringLiteral("new"));
            QCOMPARE(at.besideAgain, QStringList());
        }
    }

    // The disk fills up at each step in turn: the run ends with the old version
    // whole and a warning, or with the new one whole; nothing is left beside,
    // and the program starts again either way.
    void diskFullAtEveryStep_data() { addHelperRows(); }
    void diskFullAtEveryStep()
    {
        QFETCH(QString, helper);
        m_site.helper = helper;
        const QStringList names = m_site.wholeRun();
        const QString firstSwapStep = helper == QLatin1String("real") ? QStringLiteral("exchange") : QStringLiteral("set aside");
        const int firstNew = int(names.indexOf(firstSwapStep)) + 1;
        QVERIFY(firstNew > 0);
        const QList<DiskFullAt> outcomes = everyStep<DiskFullAt>(int(names.size()), [&](Site &site, int step) {
            DiskFullAt at;
            if (!(at.reset = site.reset()))
                return at;
            QString filler;
            site.run(site.versions.archives, step, false, [&] { filler = fillDisk(site.disk); });
            at.right = site.installed();
            at.output = site.output;
            at.beside = site.beside();
            at.restarted = site.restartedWithArguments();
            QFile::remove(filler);
            return at;
        });
        for (int step = 1; step <= names.size(); ++step) {
            const DiskFullAt &at = outcomes[step - 1];
            QVERIFY(at.reset);
            qInfo("disk full before step %d (%s): %s", step, qPrintable(names[step - 1]), qPrintable(at.right));
            // Before the swap a step that needs no room (a rename, a removal) may still
            // carry the run through; from the swap on, the new version stays.
            QVERIFY2(at.right == QLatin1String("new") || (at.right == QLatin1String("old") && step < firstNew),
                     qPrintable(at.right + QLatin1Char('\n') + at.output));
            QCOMPARE(at.right == QLatin1String("old"), at.output.contains(QStringLiteral("Произошла ошибка при обновлении")));
            QCOMPARE(at.beside, QStringList());
            QVERIFY2(at.restarted, qPrintable(at.output));
        }
    }

    // Left-overs of an earlier run, each put right by the next run before it
    // installs anything: never the only copy deleted.
    void leftOversArePutRight_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("install");  // what the install folder holds: old, new or none
        QTest::addColumn<QString>("staging");  // what the staging folder holds: none, part, new, old
        QTest::addColumn<QString>("replaced"); // none or old
        QTest::addColumn<QString>("expected");
        QTest::newRow("part of a staging, no journal") << "" << "old" << "part" << "none" << "old";
        QTest::newRow("part of a staging, journal at staging") << "staging" << "old" << "part" << "none" << "old";
        QTest::newRow("staged whole, not yet swapped") << "swapping" << "old" << "new" << "none" << "old";
        QTest::newRow("set aside, not yet in place") << "swapping" << "none" << "new" << "old" << "new";
        QTest::newRow("set aside, no journal") << "" << "none" << "part" << "old" << "old";
        QTest::newRow("set aside, journal at staging") << "staging" << "none" << "part" << "old" << "old";
        QTest::newRow("swapped, old copy left") << "swapping" << "new" << "none" << "old" << "new";
        QTest::newRow("swapped and recorded, old copy left") << "swapped" << "new" << "none" << "old" << "new";
        QTest::newRow("exchanged, not yet recorded") << "swapping" << "new" << "old" << "none" << "new";
        QTest::newRow("exchanged and recorded") << "swapped" << "new" << "old" << "none" << "new";
    }
    void leftOversArePutRight()
    {
        QFETCH(QString, journal);
        QFETCH(QString, install);
        QFETCH(QString, staging);
        QFETCH(QString, replaced);
        QFETCH(QString, expected);
        const QString stage = m_site.disk + QStringLiteral("/.kv.update-staging");
        const QString aside = m_site.disk + QStringLiteral("/.kv.update-replaced");
        const auto lay = [](const QString &root, const QMap<QString, QByteArray> &files, int count) {
            for (auto it = files.begin(); it != files.end() && count-- != 0; ++it)
                writeFile(root + QLatin1Char('/') + it.key(), it.value());
        };
        QDir(m_site.install).removeRecursively();
        if (install != QLatin1String("none"))
            lay(m_site.install, install == QLatin1String("old") ? m_site.versions.old : m_site.versions.fresh, -1);
        if (staging == QLatin1String("old"))
            lay(stage, m_site.versions.old, -1);
        else if (staging != QLatin1String("none"))
            lay(stage, m_site.versions.fresh, staging == QLatin1String("part") ? 2 : -1);
        if (replaced == QLatin1String("old"))
            lay(aside, m_site.versions.old, -1);
        if (!journal.isEmpty())
            QVERIFY(writeFile(m_site.disk + QStringLiteral("/.kv.update-journal"), journal.toUtf8() + '\n'));
        for (const QString &root : {m_site.install, stage, aside})
            QFile(root + QStringLiteral("/app")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(m_site.run(m_noArchives), 0);
        QCOMPARE(m_site.installed(), expected);
        QCOMPARE(m_site.beside(), QStringList());
        QVERIFY2(m_site.restartedWithArguments(), qPrintable(m_site.output));
    }

    // The helper swaps two folders' names, or moves nothing and says why.
    void exchangeFoldersHelper_data()
    {
        QTest::addColumn<QStringList>("arguments"); // names under the disk
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("two folders") << QStringList{"a", "b"} << 0 << "";
        QTest::newRow("the second missing") << QStringList{"a", "missing"} << 1 << "No such file or directory";
        QTest::newRow("the first missing") << QStringList{"missing", "b"} << 1 << "No such file or directory";
        QTest::newRow("one folder only") << QStringList{"a"} << 2 << "usage";
        QTest::newRow("three folders") << QStringList{"a", "b", "a"} << 2 << "usage";
    }
    void exchangeFoldersHelper()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QVERIFY(writeFile(m_site.disk + QStringLiteral("/a/which"), "a"));
        QVERIFY(writeFile(m_site.disk + QStringLiteral("/b/which"), "b"));
        QStringList paths;
        for (const QString &name : arguments)
            paths << m_site.disk + QLatin1Char('/') + name;
        QProcess helper;
        helper.start(Exchanger, paths);
        QVERIFY(helper.waitForFinished());
        QCOMPARE(helper.exitCode(), exitCode);
        const QString error = QString::fromUtf8(helper.readAllStandardError());
        QVERIFY2(message.isEmpty() ? error.isEmpty() : error.contains(message), qPrintable(error));
        const bool swapped = exitCode == 0;
        QCOMPARE(tree(m_site.disk + QStringLiteral("/a")).value(QStringLiteral("which")), QByteArray(swapped ? "b" : "a"));
        QCOMPARE(tree(m_site.disk + QStringLiteral("/b")).value(QStringLiteral("which")), QByteArray(swapped ? "a" : "b"));
        QVERIFY(!QFileInfo::exists(m_site.disk + QStringLiteral("/missing")));
    }

    // Folders an earlier script set aside inside the install folder go back
    // where they were missing; then they go.
    void olderScriptsLeftOversGoBack()
    {
        QVERIFY(QDir().mkpath(m_site.install + QStringLiteral("/.update-replaced")));
        QVERIFY(QDir().rename(m_site.install + QStringLiteral("/lib"), m_site.install + QStringLiteral("/.update-replaced/lib")));
        QVERIFY(writeFile(m_site.install + QStringLiteral("/.update-staging/lib/half"), "half"));
        QCOMPARE(m_site.run(m_noArchives), 0);
        QCOMPARE(m_site.installed(), QStringLiteral("old"));
        QVERIFY(m_site.restartedWithArguments());
    }

    // An archive whose links lead outside the install folder is refused whole.
    void linksLeadingOutsideAreRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("refused");
        QTest::newRow("absolute") << "lib/abs.so" << QByteArray("/etc/passwd") << true;
        QTest::newRow("absolute, to a place inside") << "lib/abs.so" << QFile::encodeName(m_site.install + "/lib/libkv.so") << true;
        QTest::newRow("relative, up and out") << "lib/up.so" << QByteArray("../../outside") << true;
        QTest::newRow("relative, from the top") << "up" << QByteArray("..") << true;
        QTest::newRow("relative, inside") << "lib/in.so" << QByteArray("libkv.so") << false;
    }
    void linksLeadingOutsideAreRefused()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, target);
        QFETCH(bool, refused);
        QTemporaryDir archives;
        QVERIFY(make7z(archives.filePath(QStringLiteral("lib.7z")),
                       {{QStringLiteral("lib/libkv.so"), "new"}, {QStringLiteral("qml/main.qml"), "new"},
                        {link, "->" + target}}));
        QCOMPARE(m_site.run(archives.path()), 0);
        if (refused) {
            QCOMPARE(m_site.installed(), QStringLiteral("old"));
            QVERIFY2(m_site.output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(m_site.output));
        } else {
            QCOMPARE(tree(m_site.install).value(link), "->" + target);
        }
        QCOMPARE(m_site.beside(), QStringList());
        QVERIFY(m_site.restartedWithArguments());
    }

    // A link that leads out only through another link of the archive.
    void aLinkOutThroughAnotherLinkIsRefused()
    {
        QTemporaryDir archives;
        QVERIFY(make7z(archives.filePath(QStringLiteral("lib.7z")),
                       {{QStringLiteral("lib/here"), "->."}, {QStringLiteral("lib/out"), "->here/../../.."}}));
        QCOMPARE(m_site.run(archives.path()), 0);
        QCOMPARE(m_site.installed(), QStringLiteral("old"));
        QVERIFY(m_site.restartedWithArguments());
    }

    // Two scripts for one program at once (as when the update is approved
    // twice): one takes the lock, installs and starts the program; the other
    // waits for it and only starts the program, which a real program's
    // single-instance lock would refuse beside the first. Every run ends with
    // the new version whole, nothing beside it, and only the new version
    // started.
    void twoScriptsAtOnce()
    {
        const int runs = qEnvironmentVariableIntValue("KV_UPDATE_TEST_RUNS") > 0
                             ? qEnvironmentVariableIntValue("KV_UPDATE_TEST_RUNS")
                             : 20;
        useSmallVersions();
        const QList<TwoScripts> outcomes = everyStep<TwoScripts>(runs, [](Site &site, int) {
            TwoScripts two;
            if (!(two.reset = site.reset()))
                return two;
            QProcess program;
            program.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            if (!(two.started = program.waitForStarted()))
                return two;
            const QString pid = QString::number(program.processId());
            QProcess first;
            QProcess second;
            site.startScript(first, site.versions.archives, pid);
            site.startScript(second, site.versions.archives, pid);
            two.started = first.waitForStarted() && second.waitForStarted();
            program.kill();
            two.finished = program.waitForFinished() && first.waitForFinished(60000) && second.waitForFinished(60000);
            two.output = QString::fromUtf8(first.readAll() + first.readAllStandardError() + "\n---\n" + second.readAll() +
                                           second.readAllStandardError());
            two.exitCodes = first.exitCode() + second.exitCode();
            two.installed = site.installed();
            two.beside = site.beside();
            two.starts = site.starts();
            return two;
        });
        for (const TwoScripts &two : outcomes) {
            QVERIFY(two.reset && two.started && two.finished);
            QCOMPARE(two.exitCodes, 0);
            QVERIFY2(two.installed == QLatin1String("new"), qPrintable(two.output));
            QVERIFY2(two.beside.isEmpty(), qPrintable(two.beside.join(QLatin1Char(' ')) + QLatin1Char('\n') + two.output));
            QCOMPARE(two.starts, (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
            QCOMPARE(two.output.count(QStringLiteral("Updating lib")), 1);
            QVERIFY2(!two.output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(two.output));
        }
    }

    // After its wait the script starts the program in every case. A program
    // still running when the wait is over gets nothing installed under it (its
    // single-instance lock refuses the copy started beside it); a pid that
    // another process has taken since (known by its other start time) does
    // not hold the update up.
    void startsTheProgramWhateverTheWait_data()
    {
        QTest::addColumn<QString>("which"); // the process named by the pid
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("waitedOut");
        QTest::newRow("program ended") << "ended" << "new" << false;
        QTest::newRow("program still running") << "running" << "old" << true;
        QTest::newRow("pid reused by another process") << "reused" << "new" << false;
        QTest::newRow("pid reused, no start time known") << "reused, pid only" << "old" << true;
        QTest::newRow("no pid") << "none" << "old" << false;
    }
    void startsTheProgramWhateverTheWait()
    {
        QFETCH(QString, which);
        QFETCH(QString, expected);
        QFETCH(bool, waitedOut);
        useSmallVersions();
        QProcess other;
        other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(other.waitForStarted());
        const QString pid = QString::number(other.processId());
        QString programId;
        if (which == QLatin1String("ended"))
            programId = endedProgram().section(QLatin1Char(':'), 0, 0) + QStringLiteral(":1");
        else if (which == QLatin1String("running"))
            programId = pid + QLatin1Char(':') + startTimeOf(other.processId());
        else if (which == QLatin1String("reused"))
            programId = pid + QStringLiteral(":1");
        else if (which == QLatin1String("reused, pid only"))
            programId = pid;
        else
            programId = QStringLiteral("");
        QCOMPARE(m_site.run(m_archives, 0, false, {}, {QStringLiteral("KV_UPDATE_WAIT_TRIES=5")}, programId), 0);
        QCOMPARE(m_site.output.contains(QStringLiteral("the program is still running")), waitedOut);
        QCOMPARE(m_site.installed(), expected);
        QCOMPARE(m_site.beside(), QStringList());
        QVERIFY2(m_site.restartedWithArguments(), qPrintable(m_site.output));
        QCOMPARE(m_site.starts(), QStringList{expected == QLatin1String("new") ? QStringLiteral("2") : QStringLiteral("1")});
        other.kill();
        other.waitForFinished();
    }

    // Install folders whose names need care: a whole update, and a run that
    // puts a killed one right, leave the new version under the same name.
    void namesWithBlanksAndNewlines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blank") << "Korvantis Package";
        QTest::newRow("trailing newline") << "kv\n";
        QTest::newRow("quotes, dollar, newline inside and at the end") << "kv 'a' \"b\" $(c)\n\nd\n";
        QTest::newRow("leading dash") << "-kv";
    }
    void namesWithBlanksAndNewlines()
    {
        QFETCH(QString, name);
        QVERIFY(QDir(m_site.install).removeRecursively());
        m_site.install = m_site.disk + QLatin1Char('/') + name;
        useSmallVersions();
        QCOMPARE(m_site.run(m_archives), 0);
        QVERIFY2(!m_site.output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(m_site.output));
        QCOMPARE(m_site.installed(), QStringLiteral("new"));
        QCOMPARE(m_site.beside(), QStringList());
        QVERIFY2(m_site.restartedWithArguments(), qPrintable(m_site.output));

        // Killed between the two renames, then put right by the next run.
        QVERIFY(m_site.installOld());
        m_site.helper = QStringLiteral("none");
        QVERIFY(m_site.installOld());
        const QStringList names = m_site.wholeRun();
        QCOMPARE(m_site.run(m_archives, int(names.indexOf(QStringLiteral("put in place"))) + 1, true), -1);
        QVERIFY(!QFileInfo::exists(m_site.install));
        QCOMPARE(m_site.run(m_noArchives), 0);
        QCOMPARE(m_site.installed(), QStringLiteral("new"));
        QCOMPARE(m_site.beside(), QStringList());
        QVERIFY2(m_site.restartedWithArguments(), qPrintable(m_site.output));
    }

    // A read-only install folder (for the user running the program): the
    // update fails with the old version whole and nothing left beside it, run
    // after run, and the program starts each time.
    void readOnlyInstallFolder()
    {
        useSmallVersions();
        QStringList runAs;
        if (::geteuid() == 0) {
            // root writes anywhere: the script runs as nobody, who owns the disk.
            runAs = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QStringLiteral("--")};
            QVERIFY(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"),
                                                                m_site.disk, m_archives}) == 0);
            QVERIFY(::chmod(QFile::encodeName(m_base.path()).constData(), 0755) == 0);
        }
        const auto restore = qScopeGuard([&] {
            ::chmod(QFile::encodeName(m_base.path()).constData(), 0700);
            QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), m_site.install});
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("0:0"), m_site.disk, m_archives});
        });
        QVERIFY(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a-w"), m_site.install}) == 0);
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(m_site.run(m_archives, 0, false, {}, {}, QString(), runAs), 0);
            QVERIFY2(m_site.output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(m_site.output));
            QCOMPARE(m_site.installed(), QStringLiteral("old"));
            QVERIFY2(m_site.beside().isEmpty(), qPrintable(m_site.beside().join(QLatin1Char(' ')) + QLatin1Char('\n') + m_site.output));
            QVERIFY2(m_site.restartedWithArguments(), qPrintable(m_site.output));
            QCOMPARE(m_site.starts(), QStringList{QStringLiteral("1")});
        }
    }
};

} // namespace

KV_TEST_GUILESS_MAIN(TestUpdateInstaller)
#include "tst_updateinstaller.moc"
