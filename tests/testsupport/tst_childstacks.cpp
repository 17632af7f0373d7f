// How the tests stop a child process of their own (ChildStacks): a child that
// has already ended when it is awaited has ended (QProcess::waitForFinished
// says false for it, which once read as "did not end within 10 s"), and a
// child that hangs has the stacks of its threads printed, then is killed.
// The test re-executes itself as the child ("--say-and-end" or "--hang").

#include "childstacks.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

// Where the hanging child's main thread stays; its name is looked for in the stacks.
[[gnu::noinline]] void hangInChildStacksFixture()
{
    for (;;)
        QThread::sleep(1);
}

// Whether the process `pid` has ended (a zombie not yet reaped, or gone),
// found without turning the event loop: waits up to `ms`.
bool endedWithoutEvents(qint64 pid, int ms)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); QThread::msleep(20)) {
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        stat.close();
        const qsizetype afterName = line.lastIndexOf(')');
        if (afterName < 0 || line.size() < afterName + 3)
            return true;
        const char state = line.at(afterName + 2);
        if (state == 'Z' || state == 'X')
            return true;
    }
    return false;
}

int runChild(const QString &mode)
{
    std::puts("ready");
    std::fflush(stdout);
    if (mode == QLatin1String("--hang"))
        hangInChildStacksFixture();
    return 0;
}

} // namespace

class TestChildStacks : public QObject
{
    Q_OBJECT
private:
    static void startChild(QProcess &child, const QString &mode)
    {
        child.start(QCoreApplication::applicationFilePath(), {mode});
        QVERIFY(child.waitForStarted());
    }

private Q_SLOTS:
    void aChildThatEndedBeforeItIsAwaitedHasEnded()
    {
        QProcess child;
        startChild(child, QStringLiteral("--say-and-end"));
        // The test is held up (as on a loaded machine) while the child says its
        // line and ends; the event loop then takes the line and the end at once.
        QVERIFY(endedWithoutEvents(child.processId(), 20000));
        QVERIFY(waitUntil([&] { return child.canReadLine(); }, 10000));
        QCOMPARE(child.state(), QProcess::NotRunning);
        QVERIFY(!child.waitForFinished(10000)); // the trap: an ended process "did not finish"
        QVERIFY(ChildStacks::endedOrDumped(child, 10000, QStringLiteral("the ended child")));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    void aChildThatHangsIsShownThenKilled()
    {
        QProcess child;
        startChild(child, QStringLiteral("--hang"));
        QVERIFY(waitUntil([&] { return child.canReadLine(); }, 10000));
        const QRegularExpression shown(QStringLiteral("^the hanging child \\(pid \\d+\\) did not end within 300 ms; "
                                                      "its threads:\\nThread 1 .*\\n#\\d+ .*hangInChildStacksFixture"),
                                       QRegularExpression::DotMatchesEverythingOption);
        QTest::ignoreMessage(QtWarningMsg, shown);
        QVERIFY(!ChildStacks::endedOrDumped(child, 300, QStringLiteral("the hanging child")));
        QCOMPARE(child.state(), QProcess::NotRunning);
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && (qstrcmp(argv[1], "--say-and-end") == 0 || qstrcmp(argv[1], "--hang") == 0))
        return runChild(QString::fromLatin1(argv[1]));
    TestChildStacks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_childstacks.moc"
