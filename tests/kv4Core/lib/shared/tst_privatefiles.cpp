#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "shared/dbpaths.h"
#include "shared/privatefiles.h"
#include "testcaseregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>

namespace {

// The permission bits of a path, as octal text ("missing" when it is not there).
QString mode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    return QString::number(info.st_mode & 07777, 8);
}

void writeWithMode(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

const QFile::Permissions OpenToAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

} // namespace

// The data folder, its databases with their WAL and SHM files, the logs and the
// settings file are the application user's alone: a core started as the
// application starts it, over a new folder and over one an older version left open.
class TestPrivateFiles : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    int m_round = 0;

    // A home of its own for each case: the data folder and the settings file are new.
    void newHome()
    {
        const QString home = m_home.filePath(QString::number(++m_round));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    }

    // Starts a core over the default data folder, writes through it, and checks every mode.
    void runCoreAndCheck()
    {
        {
            AppCore core;
            QSqlQuery query(QSqlDatabase::database());
            QVERIFY(query.exec(QStringLiteral("INSERT INTO config (key, value) VALUES ('probe', '1')")));
            QSettings().setValue(QStringLiteral("local_sync/secret"), QStringLiteral("point secret"));
            QSettings().sync();
            check(true);
        }
        QThreadPool::globalInstance()->waitForDone();
        check(false);
    }

    void check(bool open)
    {
        const QString dir = appDataDir();
        QCOMPARE(mode(dir), QStringLiteral("700"));
        QStringList files{QStringLiteral("point.db"), QStringLiteral("logs.db")};
        if (open)
            files << QStringLiteral("point.db-wal") << QStringLiteral("point.db-shm") << QStringLiteral("logs.db-wal")
                  << QStringLiteral("logs.db-shm");
        for (const QString &file : std::as_const(files))
            QCOMPARE(mode(dir + QLatin1Char('/') + file), QStringLiteral("600"));
        for (const QString &file : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(mode(dir + QLatin1Char('/') + file) == QStringLiteral("600"), qPrintable(file));
        QCOMPARE(mode(QSettings().fileName()), QStringLiteral("600"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Korvantis"));
        QCoreApplication::setApplicationName(QStringLiteral("Korvantis Package"));
    }

    void aNewDataFolderIsPrivate()
    {
        newHome();
        QCOMPARE(mode(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)), QStringLiteral("missing"));
        runCoreAndCheck();
        QCOMPARE(QSettings().value(QStringLiteral("local_sync/secret")).toString(), QStringLiteral("point secret"));
    }

    // A folder left open by an older version: the folder, every file in it and
    // the settings file are made private when it is opened, and keep their data.
    void anExistingFolderIsMadePrivate()
    {
        newHome();
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::setPermissions(dir, OpenToAll | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        {
            QTemporaryDir scratch;
            const QString built = scratch.filePath(QStringLiteral("point.db"));
            {
                AppCore core(built, createMigrations(), createCumulativeMigration());
            }
            QThreadPool::globalInstance()->waitForDone();
            QVERIFY(QFile::copy(built, dir + QStringLiteral("/point.db")));
        }
        QVERIFY(QFile::setPermissions(dir + QStringLiteral("/point.db"), OpenToAll));
        writeWithMode(dir + QStringLiteral("/file.lock"), "1", OpenToAll);
        const QString settings = QSettings().fileName();
        QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
        writeWithMode(settings, "[local_sync]\nsecret=old secret\n", OpenToAll);
        QCOMPARE(mode(dir), QStringLiteral("755"));
        QCOMPARE(mode(settings), QStringLiteral("644"));

        runCoreAndCheck();
        QCOMPARE(QSettings().value(QStringLiteral("local_sync/secret")).toString(), QStringLiteral("point secret"));
    }

    // A file is created private, and an existing one is never emptied.
    void preparingKeepsWhatIsThere()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.db"));
        writeWithMode(path, "content", OpenToAll);
        writeWithMode(path + QStringLiteral("-wal"), "wal", OpenToAll);
        PrivateFiles::prepareDatabase(path);
        QCOMPARE(mode(path), QStringLiteral("600"));
        QCOMPARE(mode(path + QStringLiteral("-wal")), QStringLiteral("600"));
        QCOMPARE(mode(path + QStringLiteral("-shm")), QStringLiteral("missing"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("content"));
        PrivateFiles::prepareDatabase(dir.filePath(QStringLiteral("new.db")));
        QCOMPARE(mode(dir.filePath(QStringLiteral("new.db"))), QStringLiteral("600"));
    }
};

KV_TEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
