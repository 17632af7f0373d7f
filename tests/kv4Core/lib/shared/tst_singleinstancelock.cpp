#include "shared/dbpaths.h"
#include "shared/singleinstancelock.h"
#include "testcaseregistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const char holderVariable[] = "KV_TEST_LOCK_HOLDER";

// Run as the second process: take the lock, say so, and keep it until the
// test closes our standard input (or kills us).
[[noreturn]] void holdLockUntilStdinCloses()
{
    QLockFile *raw = nullptr;
    const bool locked = SingleInstanceLock(&raw);
    std::unique_ptr<QLockFile> lock(raw);
    std::printf(locked ? "locked\n" : "refused\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    lock.reset();
    std::exit(0);
}

} // namespace

class TestSingleInstanceLock : public QObject
{
    Q_OBJECT
public:
    TestSingleInstanceLock()
    {
        if (qEnvironmentVariableIsSet(holderVariable))
            holdLockUntilStdinCloses();
        // The data folder lives in a temporary directory shared with the child.
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", m_home->path().toLocal8Bit());
    }

private Q_SLOTS:
    void takesAndReleasesTheLock()
    {
        QLockFile *raw = nullptr;
        QVERIFY(SingleInstanceLock(&raw));
        std::unique_ptr<QLockFile> lock(raw);
        QVERIFY(lock->isLocked());
        const QString path = appDataDir() + QStringLiteral("/file.lock");
        QCOMPARE(lock->fileName(), path);
        QVERIFY(QFile::exists(path));
        lock.reset();
        QVERIFY(!QFile::exists(path));
    }

    // Another running process holds the lock: refused, and the caller still
    // owns the (unlocked) lock object. Once that process is gone its lock is
    // stale and is taken over.
    void refusedWhileAnotherProcessHoldsIt()
    {
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(holderVariable), QStringLiteral("1"));
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        QLockFile *raw = nullptr;
        QVERIFY(!SingleInstanceLock(&raw));
        std::unique_ptr<QLockFile> refused(raw);
        QVERIFY(refused);
        QVERIFY(!refused->isLocked());
        QCOMPARE(refused->error(), QLockFile::LockFailedError);
        refused.reset();

        holder.kill();
        QVERIFY(holder.waitForFinished(30000));

        raw = nullptr;
        QVERIFY(SingleInstanceLock(&raw));
        std::unique_ptr<QLockFile> taken(raw);
        QVERIFY(taken->isLocked());
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

KV_TEST_GUILESS_MAIN(TestSingleInstanceLock)
#include "tst_singleinstancelock.moc"
