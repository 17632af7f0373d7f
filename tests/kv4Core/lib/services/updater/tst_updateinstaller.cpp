#include "services/updater/updateinstaller.h"
#include "updatearchives.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

qint64 endedPid()
{
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ended.waitForStarted();
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    return pid;
}

} // namespace

class TestUpdateInstaller : public QObject
{
    Q_OBJECT

    QTemporaryDir m_base;
    QString m_disk;        // the small file system
    QString m_install;     // the install folder on it
    QString m_archives;    // the update's archives (elsewhere)
    QString m_noArchives;  // an empty archive folder: a run that only recovers
    QString m_restarted;   // what the program started again writes: its arguments
    QString m_starts;      // one line per start of the program: its version
    QString m_script;
    bool m_mounted = false;
    QMap<QString, QByteArray> m_old;
    QMap<QString, QByteArray> m_new;
    // A version of a few small files, for the tests that run the script
    // many times and need no full disk.
    QMap<QString, QByteArray> m_fullOld;
    QMap<QString, QByteArray> m_fullNew;
    QMap<QString, QByteArray> m_smallOld;
    QMap<QString, QByteArray> m_smallNew;
    QString m_fullArchives;
    QString m_smallArchives;
    QString m_output;
    // The installed version's helper: "real" (the one built), "none" (an older
    // version without it) or "refusing" (as on a file system that cannot exchange).
    QString m_helper = QStringLiteral("real");

    // A program that writes its arguments to `marker` and adds its version
    // to `starts`.
    static QByteArray program(const char *version, const QString &marker, const QString &starts)
    {
        return "#!/bin/sh\n# " + QByteArray(version) + "\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(marker) +
               "'\necho " + QByteArray(version) + " >> '" + QFile::encodeName(starts) + "'\n";
    }

    // The versions started since the last call, in order.
    QStringList starts()
    {
        QFile file(m_starts);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList versions = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        file.remove();
        return versions;
    }

    // Runs the script; with `stopAt`, stops it at that step and calls `atStop`
    // before it is killed (`kill`) or goes on. Its exit code, -1 when killed.
    // The script started for the program `programId` ("pid" or "pid:start").
    void startScript(QProcess &script, const QString &archives, const QString &programId,
                     const QStringList &extraEnvironment = {}, const QStringList &runAs = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV_UPDATE_WAIT_STEP"), QStringLiteral("0.02"));
        for (const QString &pair : extraEnvironment)
            environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        script.setProcessEnvironment(environment);
        const QStringList arguments =
            QStringList{m_script, programId, m_install + QStringLiteral("/app"), archives} + ProgramArguments;
        if (runAs.isEmpty())
            script.start(QStringLiteral("/bin/sh"), arguments);
        else
            script.start(runAs.first(), runAs.mid(1) + QStringList{QStringLiteral("/bin/sh")} + arguments);
    }

    int run(const QString &archives, int stopAt = 0, bool kill = false, const std::function<void()> &atStop = {},
            QStringList extraEnvironment = {}, const QString &programId = {}, const QStringList &runAs = {})
    {
        QProcess script;
        if (stopAt > 0)
            extraEnvironment << QStringLiteral("KV_UPDATE_TEST_STOP_AT=%1").arg(stopAt);
        startScript(script, archives, programId.isNull() ? QString::number(endedPid()) : programId,
                    extraEnvironment, runAs);
        if (!script.waitForStarted())
            return -2;
        if (stopAt > 0) {
            QElapsedTimer clock;
            clock.start();
            while (!stopped(script.processId()) && script.state() == QProcess::Running && clock.elapsed() < 30000)
                QThread::msleep(5);
            if (script.state() == QProcess::Running) {
                if (atStop)
                    atStop();
                ::kill(pid_t(script.processId()), kill ? SIGKILL : SIGCONT);
            }
        }
        script.waitForFinished(60000);
        m_output = QString::fromUtf8(script.readAllStandardOutput() + script.readAllStandardError());
        return script.exitStatus() == QProcess::CrashExit ? -1 : script.exitCode();
    }

    // "old", "new", or what else the install folder holds.
    QString installed() const
    {
        QMap<QString, QByteArray> now = tree(m_install);
        now.remove(ExchangerName);
        if (!QFileInfo::exists(m_install))
            return QStringLiteral("none");
        return now == m_old ? QStringLiteral("old") : now == m_new ? QStringLiteral("new") : QStringLiteral("mix");
    }

    // What lies beside the install folder on its disk (the filler aside).
    QStringList beside() const
    {
        QStringList names = QDir(m_disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.removeAll(QFileInfo(m_install).fileName());
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

    // The program was started again, with its arguments.
    bool restartedWithArguments()
    {
        QFile file(m_restarted);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString written = QString::fromUtf8(file.readAll());
        file.close();
        file.remove();
        return written == ProgramArguments.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    // The steps of a whole run, by their names.
    QStringList steps() const
    {
        QStringList names;
        for (const QString &line : m_output.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("step ")))
                names << line.section(QLatin1Char(' '), 2);
        return names;
    }

    void installOld()
    {
        QDir(m_install).removeRecursively();
        for (auto it = m_old.begin(); it != m_old.end(); ++it)
            QVERIFY(writeFile(m_install + QLatin1Char('/') + it.key(), it.value()));
        QFile(m_install + QStringLiteral("/app")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString helper = m_install + QLatin1Char('/') + ExchangerName;
        if (m_helper == QLatin1String("real"))
            QVERIFY(QFile::copy(Exchanger, helper));
        else if (m_helper == QLatin1String("refusing"))
            QVERIFY(writeFile(helper, "#!/bin/sh\necho \"cannot exchange $1 and $2: Invalid argument\" >&2\nexit 1\n"));
        QFile(helper).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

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

    // A whole run: the steps it takes, by their names.
    QStringList wholeRun()
    {
        installOld();
        run(m_archives);
        const QStringList names = steps();
        installOld();
        return names;
    }

private slots:
    void initTestCase()
    {
        m_disk = m_base.filePath(QStringLiteral("disk"));
        m_install = m_disk + QStringLiteral("/kv");
        m_archives = m_base.filePath(QStringLiteral("archives"));
        m_noArchives = m_base.filePath(QStringLiteral("none"));
        // The program's own output, where a program run by another user may write too.
        QVERIFY(QDir().mkpath(m_base.filePath(QStringLiteral("out"))));
        QVERIFY(::chmod(QFile::encodeName(m_base.filePath(QStringLiteral("out"))).constData(), 0777) == 0);
        m_restarted = m_base.filePath(QStringLiteral("out/restarted"));
        m_starts = m_base.filePath(QStringLiteral("out/starts"));
        m_script = m_base.filePath(QStringLiteral("update.sh"));
        QVERIFY(writeFile(m_script, UpdateInstaller::scriptText()));
        QVERIFY(QDir().mkpath(m_noArchives));
        QVERIFY(QDir().mkpath(m_disk));
        if (::mount("tmpfs", QFile::encodeName(m_disk).constData(), "tmpfs", 0, "size=8m") != 0)
            QSKIP("mounting a file system is not permitted here");
        m_mounted = true;

        m_old = {{QStringLiteral("app"), program("1", m_restarted, m_starts)},
                 {QStringLiteral("program.bin"), randomBytes(600000)},
                 {QStringLiteral("lib/libkv.so"), randomBytes(200000)},
                 {QStringLiteral("lib/old-only.so"), "old"},
                 {QStringLiteral("lib/libkv.so.1"), "->libkv.so"},
                 {QStringLiteral("qml/main.qml"), "old"},
                 {QStringLiteral("7za"), "kept"}};
        // The new program is larger: a full disk cuts its copy.
        const QMap<QString, QByteArray> lib{{QStringLiteral("app"), program("2", m_restarted, m_starts)},
                                            {QStringLiteral("program.bin"), randomBytes(1100000)},
                                            {QStringLiteral("lib/libkv.so"), randomBytes(200000)},
                                            {QStringLiteral("lib/libkv.so.2"), "->libkv.so"},
                                            {QStringLiteral("lib/new-only.so"), "new"}};
        QVERIFY(make7z(m_archives + QStringLiteral("/lib.7z"), lib));
        QVERIFY(make7z(m_archives + QStringLiteral("/qml.7z"), {{QStringLiteral("qml/main.qml"), "new"}}));
        // The archive's folder replaces the installed one whole; the rest is laid over.
        m_new = {{QStringLiteral("7za"), "kept"}, {QStringLiteral("qml/main.qml"), "new"}};
        m_new.insert(lib);

        m_fullOld = m_old;
        m_fullNew = m_new;
        m_fullArchives = m_archives;
        m_smallOld = {{QStringLiteral("app"), program("1", m_restarted, m_starts)},
                      {QStringLiteral("lib/libkv.so"), "old"},
                      {QStringLiteral("qml/main.qml"), "old"}};
        const QMap<QString, QByteArray> smallLib{{QStringLiteral("app"), program("2", m_restarted, m_starts)},
                                                 {QStringLiteral("lib/libkv.so"), "new"}};
        m_smallArchives = m_base.filePath(QStringLiteral("small"));
        QVERIFY(make7z(m_smallArchives + QStringLiteral("/lib.7z"), smallLib));
        QVERIFY(make7z(m_smallArchives + QStringLiteral("/qml.7z"), {{QStringLiteral("qml/main.qml"), "new"}}));
        m_smallNew = smallLib;
        m_smallNew.insert(QStringLiteral("qml/main.qml"), "new");
    }

    void init()
    {
        QDir(m_disk).removeRecursively();
        QDir().mkpath(m_disk);
        QFile::remove(m_restarted);
        QFile::remove(m_starts);
        installOld();
    }

    void cleanup()
    {
        m_helper = QStringLiteral("real");
        m_install = m_disk + QStringLiteral("/kv");
        m_old = m_fullOld;
        m_new = m_fullNew;
        m_archives = m_fullArchives;
    }

    // The small version installed from now on in this test.
    void useSmallVersions()
    {
        m_old = m_smallOld;
        m_new = m_smallNew;
        m_archives = m_smallArchives;
        installOld();
    }

    void cleanupTestCase()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_disk).constData(), MNT_DETACH);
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
        m_helper = helper;
        installOld();
        QCOMPARE(run(m_archives), 0);
        QVERIFY2(steps().contains(QStringLiteral("exchange")), qPrintable(m_output));
        QCOMPARE(steps().contains(QStringLiteral("set aside")), helper != QLatin1String("real"));
        QCOMPARE(m_output.contains(QStringLiteral("Invalid argument")), helper == QLatin1String("refusing"));
        QVERIFY2(!m_output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(m_output));
        QCOMPARE(installed(), QStringLiteral("new"));
        QCOMPARE(beside(), QStringList());
        QVERIFY2(restartedWithArguments(), qPrintable(m_output));
        QCOMPARE(tree(m_install).value(QStringLiteral("lib/libkv.so.2")), QByteArray("->libkv.so"));
    }

    // Killed before each step in turn: what is installed right then, and after the
    // next run (which only puts things right), is the old version or the new
    // one whole; a run with the archives afterwards installs the new one. With
    // the exchange the install folder's name is there at every step.
    void killedAtEveryStep_data() { addHelperRows(); }
    void killedAtEveryStep()
    {
        QFETCH(QString, helper);
        m_helper = helper;
        const QStringList names = wholeRun();
        QVERIFY2(names.size() >= 10, qPrintable(m_output));
        const int firstNew = firstNewAfterKill(names);
        QVERIFY(firstNew > 0);
        for (int step = 1; step <= names.size(); ++step) {
            init();
            QCOMPARE(run(m_archives, step, true), -1);
            const QString right = installed();
            if (helper == QLatin1String("none") && step == firstNew) {
                // Only between the two renames is the install folder's name empty for a moment.
                QCOMPARE(right, QStringLiteral("none"));
            } else if (step == firstNew) {
                // Right after the exchange: the new version in place, the old one
                // under the staging name, the journal still at swapping.
                QCOMPARE(right, QStringLiteral("new"));
                QMap<QString, QByteArray> staged = tree(m_disk + QStringLiteral("/.kv.update-staging"));
                QVERIFY(staged.remove(ExchangerName) == 1);
                QVERIFY(staged == m_old);
                QCOMPARE(tree(m_disk).value(QStringLiteral(".kv.update-journal")), QByteArray("swapping\n"));
            } else {
                QVERIFY2(right == QLatin1String("old") || right == QLatin1String("new"), qPrintable(names[step - 1]));
            }
            QVERIFY(!QFile::exists(m_restarted));

            QCOMPARE(run(m_noArchives), 0);
            const QString after = installed();
            qInfo("killed before step %d (%s): %s, after the next run %s", step, qPrintable(names[step - 1]),
                  qPrintable(right), qPrintable(after));
            QCOMPARE(after, step < firstNew ? QStringLiteral("old") : QStringLiteral("new"));
            QCOMPARE(beside(), QStringList());
            QVERIFY2(restartedWithArguments(), qPrintable(m_output));

            QCOMPARE(run(m_archives), 0);
            QCOMPARE(installed(), QStringLiteral("new"));
            QCOMPARE(beside(), QStringList());
        }
    }

    // The disk fills up at each step in turn: the run ends with the old version
    // whole and a warning, or with the new one whole; nothing is left beside,
    // and the program starts again either way.
    void diskFullAtEveryStep_data() { addHelperRows(); }
    void diskFullAtEveryStep()
    {
        QFETCH(QString, helper);
        m_helper = helper;
        const QStringList names = wholeRun();
        const QString firstSwapStep = helper == QLatin1String("real") ? QStringLiteral("exchange") : QStringLiteral("set aside");
        const int firstNew = int(names.indexOf(firstSwapStep)) + 1;
        QVERIFY(firstNew > 0);
        for (int step = 1; step <= names.size(); ++step) {
            init();
            QString filler;
            run(m_archives, step, false, [&] { filler = fillDisk(m_disk); });
            const QString right = installed();
            qInfo("disk full before step %d (%s): %s", step, qPrintable(names[step - 1]), qPrintable(right));
            // Before the swap a step that needs no room (a rename, a removal) may still
            // carry the run through; from the swap on, the new version stays.
            QVERIFY2(right == QLatin1String("new") || (right == QLatin1String("old") && step < firstNew),
                     qPrintable(right));
            QCOMPARE(right == QLatin1String("old"), m_output.contains(QStringLiteral("Произошла ошибка при обновлении")));
            QCOMPARE(beside(), QStringList());
            QVERIFY2(restartedWithArguments(), qPrintable(m_output));
            QFile::remove(filler);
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
        const QString stage = m_disk + QStringLiteral("/.kv.update-staging");
        const QString aside = m_disk + QStringLiteral("/.kv.update-replaced");
        const auto lay = [](const QString &root, const QMap<QString, QByteArray> &files, int count) {
            for (auto it = files.begin(); it != files.end() && count-- != 0; ++it)
                writeFile(root + QLatin1Char('/') + it.key(), it.value());
        };
        QDir(m_install).removeRecursively();
        if (install != QLatin1String("none"))
            lay(m_install, install == QLatin1String("old") ? m_old : m_new, -1);
        if (staging == QLatin1String("old"))
            lay(stage, m_old, -1);
        else if (staging != QLatin1String("none"))
            lay(stage, m_new, staging == QLatin1String("part") ? 2 : -1);
        if (replaced == QLatin1String("old"))
            lay(aside, m_old, -1);
        if (!journal.isEmpty())
            QVERIFY(writeFile(m_disk + QStringLiteral("/.kv.update-journal"), journal.toUtf8() + '\n'));
        for (const QString &root : {m_install, stage, aside})
            QFile(root + QStringLiteral("/app")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(run(m_noArchives), 0);
        QCOMPARE(installed(), expected);
        QCOMPARE(beside(), QStringList());
        QVERIFY2(restartedWithArguments(), qPrintable(m_output));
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
        QVERIFY(writeFile(m_disk + QStringLiteral("/a/which"), "a"));
        QVERIFY(writeFile(m_disk + QStringLiteral("/b/which"), "b"));
        QStringList paths;
        for (const QString &name : arguments)
            paths << m_disk + QLatin1Char('/') + name;
        QProcess helper;
        helper.start(Exchanger, paths);
        QVERIFY(helper.waitForFinished());
        QCOMPARE(helper.exitCode(), exitCode);
        const QString error = QString::fromUtf8(helper.readAllStandardError());
        QVERIFY2(message.isEmpty() ? error.isEmpty() : error.contains(message), qPrintable(error));
        const bool swapped = exitCode == 0;
        QCOMPARE(tree(m_disk + QStringLiteral("/a")).value(QStringLiteral("which")), QByteArray(swapped ? "b" : "a"));
        QCOMPARE(tree(m_disk + QStringLiteral("/b")).value(QStringLiteral("which")), QByteArray(swapped ? "a" : "b"));
        QVERIFY(!QFileInfo::exists(m_disk + QStringLiteral("/missing")));
    }

    // Folders an earlier script set aside inside the install folder go back
    // where they were missing; then they go.
    void olderScriptsLeftOversGoBack()
    {
        QVERIFY(QDir().mkpath(m_install + QStringLiteral("/.update-replaced")));
        QVERIFY(QDir().rename(m_install + QStringLiteral("/lib"), m_install + QStringLiteral("/.update-replaced/lib")));
        QVERIFY(writeFile(m_install + QStringLiteral("/.update-staging/lib/half"), "half"));
        QCOMPARE(run(m_noArchives), 0);
        QCOMPARE(installed(), QStringLiteral("old"));
        QVERIFY(restartedWithArguments());
    }

    // An archive whose links lead outside the install folder is refused whole.
    void linksLeadingOutsideAreRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("refused");
        QTest::newRow("absolute") << "lib/abs.so" << QByteArray("/etc/passwd") << true;
        QTest::newRow("absolute, to a place inside") << "lib/abs.so" << QFile::encodeName(m_install + "/lib/libkv.so") << true;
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
        QCOMPARE(run(archives.path()), 0);
        if (refused) {
            QCOMPARE(installed(), QStringLiteral("old"));
            QVERIFY2(m_output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(m_output));
        } else {
            QCOMPARE(tree(m_install).value(link), "->" + target);
        }
        QCOMPARE(beside(), QStringList());
        QVERIFY(restartedWithArguments());
    }

    // A link that leads out only through another link of the archive.
    void aLinkOutThroughAnotherLinkIsRefused()
    {
        QTemporaryDir archives;
        QVERIFY(make7z(archives.filePath(QStringLiteral("lib.7z")),
                       {{QStringLiteral("lib/here"), "->."}, {QStringLiteral("lib/out"), "->here/../../.."}}));
        QCOMPARE(run(archives.path()), 0);
        QCOMPARE(installed(), QStringLiteral("old"));
        QVERIFY(restartedWithArguments());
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
        for (int i = 0; i < runs; ++i) {
            installOld();
            QProcess program;
            program.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(program.waitForStarted());
            const QString pid = QString::number(program.processId());
            QProcess first;
            QProcess second;
            startScript(first, m_archives, pid);
            startScript(second, m_archives, pid);
            QVERIFY(first.waitForStarted() && second.waitForStarted());
            program.kill();
            QVERIFY(program.waitForFinished());
            QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
            const QString output = QString::fromUtf8(first.readAll() + first.readAllStandardError() + "\n---\n"
                                                     + second.readAll() + second.readAllStandardError());
            QCOMPARE(first.exitCode() + second.exitCode(), 0);
            QVERIFY2(installed() == QLatin1String("new"), qPrintable(output));
            QVERIFY2(beside().isEmpty(), qPrintable(beside().join(QLatin1Char(' ')) + QLatin1Char('\n') + output));
            QCOMPARE(starts(), (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
            QCOMPARE(output.count(QStringLiteral("Updating lib")), 1);
            QVERIFY2(!output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(output));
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
            programId = QString::number(endedPid()) + QStringLiteral(":1");
        else if (which == QLatin1String("running"))
            programId = pid + QLatin1Char(':') + startTimeOf(other.processId());
        else if (which == QLatin1String("reused"))
            programId = pid + QStringLiteral(":1");
        else if (which == QLatin1String("reused, pid only"))
            programId = pid;
        else
            programId = QStringLiteral("");
        QCOMPARE(run(m_archives, 0, false, {}, {QStringLiteral("KV_UPDATE_WAIT_TRIES=5")}, programId), 0);
        QCOMPARE(m_output.contains(QStringLiteral("the program is still running")), waitedOut);
        QCOMPARE(installed(), expected);
        QCOMPARE(beside(), QStringList());
        QVERIFY2(restartedWithArguments(), qPrintable(m_output));
        QCOMPARE(starts(), QStringList{expected == QLatin1String("new") ? QStringLiteral("2") : QStringLiteral("1")});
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
        QVERIFY(QDir(m_install).removeRecursively());
        m_install = m_disk + QLatin1Char('/') + name;
        useSmallVersions();
        QCOMPARE(run(m_archives), 0);
        QVERIFY2(!m_output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(m_output));
        QCOMPARE(installed(), QStringLiteral("new"));
        QCOMPARE(beside(), QStringList());
        QVERIFY2(restartedWithArguments(), qPrintable(m_output));

        // Killed between the two renames, then put right by the next run.
        installOld();
        m_helper = QStringLiteral("none");
        installOld();
        const QStringList names = wholeRun();
        QCOMPARE(run(m_archives, int(names.indexOf(QStringLiteral("put in place"))) + 1, true), -1);
        QVERIFY(!QFileInfo::exists(m_install));
        QCOMPARE(run(m_noArchives), 0);
        QCOMPARE(installed(), QStringLiteral("new"));
        QCOMPARE(beside(), QStringList());
        QVERIFY2(restartedWithArguments(), qPrintable(m_output));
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
                                                                m_disk, m_archives}) == 0);
            QVERIFY(::chmod(QFile::encodeName(m_base.path()).constData(), 0755) == 0);
        }
        const auto restore = qScopeGuard([&] {
            ::chmod(QFile::encodeName(m_base.path()).constData(), 0700);
            QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), m_install});
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("0:0"), m_disk, m_archives});
        });
        QVERIFY(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a-w"), m_install}) == 0);
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(run(m_archives, 0, false, {}, {}, QString(), runAs), 0);
            QVERIFY2(m_output.contains(QStringLiteral("Произошла ошибка при обновлении")), qPrintable(m_output));
            QCOMPARE(installed(), QStringLiteral("old"));
            QVERIFY2(beside().isEmpty(), qPrintable(beside().join(QLatin1Char(' ')) + QLatin1Char('\n') + m_output));
            QVERIFY2(restartedWithArguments(), qPrintable(m_output));
            QCOMPARE(starts(), QStringList{QStringLiteral("1")});
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdateInstaller)
#include "tst_updateinstaller.moc"
