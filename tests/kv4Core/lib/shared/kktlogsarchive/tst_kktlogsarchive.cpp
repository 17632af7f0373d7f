/*
 * Builds folders of logs in temporary directories, packs them with KktLogsArchive::create and lets
 * the external unzip tool judge the result, so the format is checked by an independent reader. The
 * helpers write the input, run unzip and read the process's peak memory. The tests cover content,
 * empty input, links, write failure, odd names, memory use and removal. ZipWriter is also driven
 * directly, because its name check has to hold without the folder walk in front of it.
 */
#include "logcapture.h"
#include "shared/kktlogsarchive/kktlogsarchive.h"
#include "shared/kktlogsarchive/zipwriter.h"
#include "testcaseregistry.h"

#include <QBuffer>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Makes the parent folders first, so callers can pass nested names. A failed QVERIFY2 marks the
// running test as failed but by default returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// What the stock unzip tool makes of an archive: its output, and whether it succeeded.
QByteArray unzip(const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // names as they are stored
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("unzip"), arguments);
    process.waitForFinished(30000);
    // Any non-zero exit code counts as failure, including the code 1 that unzip uses for mere
    // warnings.
    if (ok)
        *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// The process's peak resident memory so far.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // For a line such as "VmHWM:   12345 kB", mid(6) cuts the label, trimmed() the padding, and
    // the first word left is the number, 12345.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

} // namespace

class TestKktLogsArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Any zip reader takes the archive: every file under the folder, with its
    // path below it, its exact bytes and a good checksum.
    void packsEveryFileReadably()
    {
        QTemporaryDir data;
        QByteArray big; // several read and deflate chunks
        // Six bytes in seven take one of only 16 values, so the data can shrink below the three
        // quarters checked at the end, yet is random enough to leave a large deflate output.
        for (int i = 0; i < 100000; ++i)
            big += char(QRandomGenerator::global()->bounded(i % 7 == 0 ? 256 : 16));
        // The names stand in sorted order, because the listing is later compared with them
        // position by position.
        const QList<QPair<QString, QByteArray>> files{
            {QStringLiteral("2026-12-14.log"), QByteArray("ФН: 9999078900001234\nсмена 12 открыта\n").repeated(500)},
            {QStringLiteral("device-2/чек.bin"), big},
            {QStringLiteral("empty.log"), QByteArray()},
        };
        for (const auto &[name, content] : files)
            writeFile(data.filePath(QStringLiteral("kkt-logs/") + name), content);

        const QString archive = KktLogsArchive::create(data.path());
        QCOMPARE(archive, data.filePath(QStringLiteral("kkt-logs.zip")));

        bool ok = false;
        // With -t unzip unpacks every entry in memory and compares its checksum, so damage in any
        // file shows in the exit code.
        unzip({QStringLiteral("-tq"), archive}, &ok);
        QVERIFY2(ok, "unzip finds the archive damaged");
        const QStringList listed =
            QString::fromUtf8(unzip({QStringLiteral("-Z1"), archive})).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The listing has neither the "kkt-logs/" prefix nor entries for folders: "device-2"
        // appears only as part of a file's name.
        QCOMPARE(listed, (QStringList{files[0].first, files[1].first, files[2].first}));
        // The -p option sends the bare file content to standard output, so it can be compared byte
        // for byte, the empty file included.
        for (const auto &[name, content] : files)
            QCOMPARE(unzip({QStringLiteral("-p"), archive, name}), content);
        qint64 raw = 0;
        for (const auto &file : files)
            raw += file.second.size();
        QVERIFY(QFileInfo(archive).size() < raw * 3 / 4); // really compressed
    }

    // Nothing to pack gives no archive at all.
    void nothingToPack_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("no folder") << false;
        QTest::newRow("empty folder") << true;
    }
    void nothingToPack()
    {
        QFETCH(bool, folder);
        QTemporaryDir data;
        // The folder holds just an empty subfolder, so this row also shows that directories alone
        // do not count as something to pack.
        if (folder)
            QVERIFY(QDir(data.path()).mkpath(QStringLiteral("kkt-logs/empty-subfolder")));
        QCOMPARE(KktLogsArchive::create(data.path()), QString());
        QVERIFY(!QFile::exists(data.filePath(QStringLiteral("kkt-logs.zip"))));
    }

    // A link inside the folder is not followed: the archive never carries a
    // file from elsewhere on the machine.
    void linksAreNotFollowed()
    {
        QTemporaryDir data;
        QTemporaryDir elsewhere;
        writeFile(elsewhere.filePath(QStringLiteral("secret.txt")), "not for the back office");
        writeFile(data.filePath(QStringLiteral("kkt-logs/own.log")), "own");
        // One link points to a file and one to a folder, since a recursive walk could leave the
        // tree through either.
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("secret.txt")),
                            data.filePath(QStringLiteral("kkt-logs/secret.txt"))));
        QVERIFY(QFile::link(elsewhere.path(), data.filePath(QStringLiteral("kkt-logs/outside"))));

        const QString archive = KktLogsArchive::create(data.path());
        QCOMPARE(unzip({QStringLiteral("-Z1"), archive}), QByteArray("own.log\n"));
    }

    // An archive that cannot be written: no path, one error line, no stray file.
    void unwritableArchiveIsReported()
    {
        QTemporaryDir data;
        writeFile(data.filePath(QStringLiteral("kkt-logs/a.log")), "a");
        QVERIFY(QDir(data.path()).mkdir(QStringLiteral("kkt-logs.zip"))); // the archive's name is taken
        LogCapture log;
        QCOMPARE(KktLogsArchive::create(data.path()), QString());
        const auto lines = log.matching(QStringLiteral("[KKTLOGS] op=create status=error msg="));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, int(LogWarning));
        // The error line has to name the full path of the archive, in quotes.
        QVERIFY(lines.first().message.contains(QStringLiteral(" path=\"%1\"").arg(data.filePath(QStringLiteral("kkt-logs.zip")))));
        // Only files are listed, so the two folders made above do not count, while a temporary
        // file left beside the archive would fail the test.
        QCOMPARE(QDir(data.path()).entryList(QDir::Files), QStringList());
    }

    // Odd names stay plain relative entry names: dots, spaces and Cyrillic
    // survive as they are, and unpacking writes nothing outside the target.
    void oddNamesStayRelative()
    {
        QTemporaryDir data;
        const QStringList names{QStringLiteral("..hidden.log"), QStringLiteral("10:00.log"), QStringLiteral("a..b.log"),
                                QStringLiteral("sub/..x"), QStringLiteral("журнал смены.log")};
        for (const QString &name : names)
            writeFile(data.filePath(QStringLiteral("kkt-logs/") + name), name.toUtf8());
        // A backslash reads as a folder on other systems: that file is left out.
        writeFile(data.filePath(QStringLiteral("kkt-logs/..\\..\\evil.log")), "x");
        const QString archive = KktLogsArchive::create(data.path());
        QStringList listed =
            QString::fromUtf8(unzip({QStringLiteral("-Z1"), archive})).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList expected = names;
        expected.sort();
        // The listing itself is not sorted first, so this checks the order of the entries in the
        // archive as well as the absence of the backslash name.
        QCOMPARE(listed, expected);
        for (const QString &entry : std::as_const(listed)) {
            QVERIFY(!entry.startsWith(QLatin1Char('/')));
            // Whole path parts are compared: "a..b.log" and "sub/..x" contain two dots but have no
            // part equal to "..", so they pass.
            QVERIFY(!entry.split(QLatin1Char('/')).contains(QStringLiteral("..")));
        }
        QTemporaryDir target;
        bool ok = false;
        // Unpacking goes one level below the temporary directory, so an entry that climbed out by
        // one ".." would appear beside "out" and be seen in the next check.
        unzip({QStringLiteral("-q"), archive, QStringLiteral("-d"), target.filePath(QStringLiteral("out"))}, &ok);
        QVERIFY(ok);
        QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"out"});
    }

    void writerRefusesUnsafeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("plain") << QStringLiteral("a.log") << true;
        QTest::newRow("nested") << QStringLiteral("dev/2/a.log") << true;
        QTest::newRow("dots inside") << QStringLiteral("..a..log") << true;
        QTest::newRow("colon inside") << QStringLiteral("10:00.log") << true;
        QTest::newRow("parent") << QStringLiteral("../a.log") << false;
        // The first ".." only cancels "a"; the second would step above the target folder.
        QTest::newRow("parent inside") << QStringLiteral("a/../../b.log") << false;
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
        // A colon by itself is allowed, as "10:00.log" shows; this one follows a single leading
        // letter, as in a drive prefix.
        QTest::newRow("drive") << QStringLiteral("C:/x.log") << false;
        QTest::newRow("backslash") << QStringLiteral("..\\x.log") << false;
        QTest::newRow("dot part") << QStringLiteral("./x.log") << false;
        QTest::newRow("empty part") << QStringLiteral("a//x.log") << false;
        QTest::newRow("empty") << QString() << false;
    }
    // The writer itself takes only plain relative names.
    void writerRefusesUnsafeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        // The static check and addFile must agree on each name. The input file exists and is
        // readable, so a refusal by addFile can come from the name alone.
        QCOMPARE(ZipWriter::isPlainRelativeName(name), plain);
        QTemporaryDir data;
        writeFile(data.filePath(QStringLiteral("in.log")), "x");
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ZipWriter zip(&out);
        QCOMPARE(zip.addFile(name, data.filePath(QStringLiteral("in.log"))), plain);
        // A refused name must leave the entry count at zero.
        QCOMPARE(zip.count(), plain ? 1 : 0);
    }

    // A gigabyte-sized log is streamed through in chunks: the process never
    // holds it in memory, and the archive is sound.
    void streamsAGigabyte()
    {
        QTemporaryDir data;
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("kkt-logs")));
        QFile big(data.filePath(QStringLiteral("kkt-logs/big.log")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(1) << 30)); // sparse: no disk spent
        big.close();
        // The peak never falls during the life of the process, so it is read just before packing,
        // and the difference is how far create() pushed it beyond everything that ran earlier.
        const qint64 before = peakResidentKiB();
        const QString archive = KktLogsArchive::create(data.path());
        QVERIFY(!archive.isEmpty());
        const qint64 grown = peakResidentKiB() - before;
        // The bound is 64 * 1024 KiB, or 64 MiB, a sixteenth of the file's size: holding the whole
        // log even once would exceed it. The unzip run below is a separate process and does not
        // add to this figure.
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grown)));
        bool ok = false;
        unzip({QStringLiteral("-tq"), archive}, &ok);
        QVERIFY2(ok, "unzip finds the archive damaged");
    }

    void removeDeletesOnlyANamedFile()
    {
        QTemporaryDir data;
        writeFile(data.filePath(QStringLiteral("kkt-logs/a.log")), "a");
        const QString archive = KktLogsArchive::create(data.path());
        QVERIFY(QFile::exists(archive));
        // An empty path, which create() returns when it made no archive, must be accepted and
        // delete nothing.
        KktLogsArchive::remove(QString());
        QVERIFY(QFile::exists(archive));
        KktLogsArchive::remove(archive);
        QVERIFY(!QFile::exists(archive));
        // Removing the archive leaves the logs it was made from in place.
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("kkt-logs/a.log"))));
    }
};

KV_TEST_GUILESS_MAIN(TestKktLogsArchive)
#include "tst_kktlogsarchive.moc"
