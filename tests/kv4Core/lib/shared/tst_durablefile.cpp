// The one writer of the files the program depends on: on a full disk it
// reports the failure and leaves the old file whole, never an empty or cut
// one; and no other place of the program writes a file of its own.

#include "shared/durablefile.h"
#include "testcaseregistry.h"

#include "smalltmpfs.h"
#include "sourcescan.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

} // namespace

class TestDurableFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Replaced whole, owner-only, nothing left beside it.
    void replacesTheFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("counters"));
        QString error;
        QVERIFY(DurableFile::write(path, "first\n", &error));
        QVERIFY(DurableFile::write(path, "second, longer\n", &error));
        QCOMPARE(contentOf(path), QByteArray("second, longer\n"));
        QVERIFY(DurableFile::write(path, "", &error));
        QCOMPARE(contentOf(path), QByteArray());
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("counters")});
    }

    // A full disk: each write that does not fit fails, says why, leaves the
    // old file as it was and no new one beside it; once space is freed the
    // same write goes through. Small and large contents, whole and streamed.
    void aFullDiskFailsLoudlyAndKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("streamed");
        QTest::newRow("one byte") << 1 << false;
        QTest::newRow("a page") << 4096 << false;
        QTest::newRow("more than the disk") << 128 * 1024 << false;
        QTest::newRow("streamed in pieces") << 3 * 4096 << true;
    }
    void aFullDiskFailsLoudlyAndKeepsTheOldFile()
    {
        QFETCH(int, bytes);
        QFETCH(bool, streamed);
        SmallTmpfs disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        const QString path = disk.filePath(QStringLiteral("counters"));
        const QByteArray old("1800000000000 pk-T2\n");
        QString error;
        QVERIFY(DurableFile::write(path, old, &error));
        QVERIFY(disk.fill());

        const QByteArray bigger(bytes, 'n');
        bool written = false;
        if (streamed) {
            DurableFile file(path);
            QVERIFY(file.open());
            for (qsizetype at = 0; at < bigger.size(); at += 1000)
                file.device().write(bigger.mid(at, 1000));
            written = file.commit();
            error = file.errorString();
        } else {
            written = DurableFile::write(path, bigger, &error);
        }
        QVERIFY(!written);
        QVERIFY2(error.contains(QLatin1String("No space left")), qPrintable(error));
        QCOMPARE(contentOf(path), old);
        QVERIFY(!QFile::exists(path + QStringLiteral(".new")));

        disk.free();
        if (bytes <= 32 * 1024) {
            QVERIFY2(DurableFile::write(path, bigger, &error), qPrintable(error));
            QCOMPARE(contentOf(path), bigger);
        }
    }

    // A file that cannot be made (its folder is missing) is a failure too.
    void aMissingFolderFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gone/counters"));
        QString error;
        QVERIFY(!DurableFile::write(path, "x", &error));
        QVERIFY2(error.contains(QLatin1String("No such file")), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }

    // Nothing else in the program writes a file: every file it depends on
    // goes through DurableFile. The exceptions write no file of that kind:
    // buffers in memory, the empty database file made before SQLite opens it
    // (for its mode), the update download (a large transfer that checks its
    // own flush, sync and size before its rename) and the crash dump (written
    // from a signal handler, where only plain system calls may run).
    void noOtherPlaceWritesAFile()
    {
        const QRegularExpression writes(QStringLiteral("QSaveFile|QIODevice::WriteOnly|QIODevice::Append|"
                                                       "QIODevice::Truncate|QFile::WriteOnly|QFile::Append|"
                                                       "QFile::Truncate|O_WRONLY|O_RDWR|\\bfopen\\s*\\("));
        const QStringList writers = SourceScan::filesMatching(writes);
        QCOMPARE(writers, (QStringList{QStringLiteral("archivedownloader.cpp"), QStringLiteral("crashdumpwriter.cpp"),
                                       QStringLiteral("durablefile.cpp"), QStringLiteral("privatefiles.cpp"),
                                       QStringLiteral("remotecontrolservice.cpp"),
                                       QStringLiteral("updateterminalservice.cpp")}));
    }
};

KV_TEST_GUILESS_MAIN(TestDurableFile)
#include "tst_durablefile.moc"
