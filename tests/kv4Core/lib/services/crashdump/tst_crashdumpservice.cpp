#include "appcore/appcore.h"
#include "emulatedterminal.h"
#include "futurewait.h"
#include "services/crashdump/crashdumpservice.h"
#include "services/crashdump/crashdumpwriter.h"
#include "waituntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

// A real invalid write, which the undefined-behaviour checker of a sanitizer
// build would otherwise stop before the processor does.
__attribute__((no_sanitize("undefined"))) void writeNowhere()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

// What the program does when started with "--crash-into <folder> <signal>":
// watch that folder, then die of the signal.
[[noreturn]] void crashInto(const char *folder, int signal)
{
    CrashDumpWriter::install(QString::fromLocal8Bit(folder), QStringLiteral("1.0.3"), QStringLiteral("109"));
    if (signal == SIGSEGV)
        writeNowhere();
    if (signal == SIGABRT)
        std::abort();
    std::raise(signal);
    std::_Exit(0);
}

// Answers the service's question the way the user interface would, through the core.
struct Answer
{
    QSignalSpy spy;
    explicit Answer(CrashDumpService *service) : spy(service, &IService::request) {}
    bool give(AppCore &core, bool yes)
    {
        if (!waitUntil([this] { return !spy.isEmpty(); }, 10000))
            return false;
        core.approveRequest(yes, spy.first().at(2));
        return true;
    }
};

} // namespace

class TestCrashDumpService : public QObject
{
    Q_OBJECT

private:
    static QString runCrashingChild(const QString &folder, int signal)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // In a sanitizer build the fatal signals are left to the dump writer,
        // as in the shipped program (a later option overrides an earlier one).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS"))
                       + QStringLiteral(":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--crash-into"), folder, QString::number(signal)});
        if (!child.waitForFinished(20000))
            return QStringLiteral("child did not end");
        if (child.exitStatus() != QProcess::CrashExit)
            return QStringLiteral("child did not crash");
        return QString();
    }

    static CrashDumpService *service(EmulatedTerminal &terminal)
    {
        return terminal.core().crashDumps();
    }

private Q_SLOTS:
    // A process that dies of one of the fatal signals leaves exactly one
    // whole dump, which the next start finds and, once the user agrees,
    // uploads, reports and deletes.
    void aCrashLeavesOneDumpThatIsSent_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGSEGV") << int(SIGSEGV);
        QTest::newRow("SIGABRT") << int(SIGABRT);
        QTest::newRow("SIGBUS") << int(SIGBUS);
        QTest::newRow("SIGFPE") << int(SIGFPE);
    }
    void aCrashLeavesOneDumpThatIsSent()
    {
        QFETCH(int, signal);
        EmulatedTerminal terminal;
        QCOMPARE(terminal.run(QStringLiteral("auth_domain"), {{"domain", "demo"}}), QVariantList{false});
        CrashDumpService *dumps = service(terminal);
        const QString failure = runCrashingChild(dumps->folder(), signal);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(dumps->dumps().size(), 1);
        QFile dump(dumps->dumps().first());
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray text = dump.readAll();
        QVERIFY2(text.startsWith("signal " + QByteArray::number(signal) + ' '), text.constData());
        QVERIFY(text.contains("\nversion 1.0.3\nversion_code 109\n"));
        QVERIFY(text.contains("\nbacktrace\n"));
        QVERIFY(text.endsWith("\nend\n"));
        dump.close();

        QSignalSpy pushes(dumps, &IService::push);
        Answer answer(dumps);
        dumps->run();
        QVERIFY(answer.give(terminal.core(), true));
        QCOMPARE(answer.spy.size(), 1);
        QVERIFY(waitUntil([&] { return !pushes.isEmpty(); }));
        QCOMPARE(pushes.first().at(0).toInt(), int(PushConfirmation));
        QCOMPARE(pushes.first().at(1).toString(), QStringLiteral("Лог падения отправлен"));
        QCOMPARE(terminal.emulator().uploads().size(), 1);
        QCOMPARE(terminal.emulator().uploads().first().type, QStringLiteral("dump"));
        QCOMPARE(terminal.emulator().uploads().first().field, QStringLiteral("file"));
        QCOMPARE(terminal.emulator().uploads().first().content, text);
        QVERIFY(dumps->dumps().isEmpty());
    }

    // A failed upload says why and keeps the dump; a truncated one is sent as
    // it is; an empty one is dropped; "no" deletes them.
    void failedTruncatedAndRefusedDumps()
    {
        EmulatedTerminal terminal;
        QCOMPARE(terminal.run(QStringLiteral("auth_domain"), {{"domain", "demo"}}), QVariantList{false});
        CrashDumpService *dumps = service(terminal);
        QDir().mkpath(dumps->folder());
        auto put = [&](const QString &name, const QByteArray &content) {
            QFile file(QDir(dumps->folder()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        put(QStringLiteral("crash-1-1.dmp"), "signal 11 SIGSEGV\ntime 1\nbacktr");
        put(QStringLiteral("crash-2-2.dmp"), QByteArray());
        terminal.emulator().addFault(QStringLiteral("/v1/uploads/dump"),
                                     BackOfficeEmulator::Fault::reply(500, "{\"code\":1500,\"message\":\"Хранилище недоступно\"}",
                                                                      {{"Content-Type", "application/json"}}));
        QSignalSpy pushes(dumps, &IService::push);
        Answer answer(dumps);
        dumps->run();
        QVERIFY(answer.give(terminal.core(), true));
        QVERIFY(waitUntil([&] { return !pushes.isEmpty(); }));
        QCOMPARE(pushes.first().at(0).toInt(), int(PushNotice));
        QVERIFY(!pushes.first().at(1).toString().isEmpty());
        QCOMPARE(dumps->dumps(), QStringList{QDir(dumps->folder()).filePath(QStringLiteral("crash-1-1.dmp"))});
        // Asked once a run only.
        dumps->run();
        QTest::qWait(50); // a negative check: no second question comes
        QCOMPARE(answer.spy.size(), 1);

        // The next start sends the truncated dump as it is.
        CrashDumpService next(&terminal.env(), terminal.core().kvApi());
        QSignalSpy nextPushes(&next, &IService::push);
        Answer nextAnswer(&next);
        next.run();
        QVERIFY(nextAnswer.give(terminal.core(), true));
        QVERIFY(waitUntil([&] { return !nextPushes.isEmpty(); }));
        QCOMPARE(nextPushes.first().at(0).toInt(), int(PushConfirmation));
        QCOMPARE(terminal.emulator().uploads().last().content, QByteArray("signal 11 SIGSEGV\ntime 1\nbacktr"));
        QVERIFY(next.dumps().isEmpty());

        put(QStringLiteral("crash-3-3.dmp"), "signal 6 SIGABRT\nend\n");
        CrashDumpService refused(&terminal.env(), terminal.core().kvApi());
        Answer no(&refused);
        refused.run();
        QVERIFY(no.give(terminal.core(), false));
        QVERIFY(refused.dumps().isEmpty());
    }
};

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--crash-into") == 0)
        crashInto(argv[2], QByteArray(argv[3]).toInt());
    QCoreApplication app(argc, argv);
    TestCrashDumpService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashdumpservice.moc"
