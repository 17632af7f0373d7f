#include "services/env/constenvvariable.h"
#include "services/env/envvariable.h"
#include "services/env/lockenvvariable.h"
#include "services/env/logconfig.h"
#include "services/env/pointterminalconfig.h"

#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

class TestEnvVariable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signalsOnlyOnARealChange()
    {
        EnvVariable<bool> flag;
        QCOMPARE(flag.get(), false);
        QSignalSpy spy(&flag, &PrivateEnvVariable::changed);
        flag.set(false);
        QCOMPARE(spy.count(), 0);
        flag.set(true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(flag.get(), true);

        EnvVariable<QString> text(QStringLiteral(""));
        QSignalSpy textSpy(&text, &PrivateEnvVariable::changed);
        text.set(QString());
        QCOMPARE(textSpy.count(), 0);

        EnvVariable<qlonglong> number(5);
        QSignalSpy numberSpy(&number, &PrivateEnvVariable::changed);
        number.set(5);
        number.set(6);
        QCOMPARE(numberSpy.count(), 1);
    }

    // Records compare by their JSON form; a field outside it does not count.
    void recordsCompareByJson()
    {
        EnvVariable<LogConfig> log;
        QSignalSpy spy(&log, &PrivateEnvVariable::changed);
        log.set(LogConfig());
        QCOMPARE(spy.count(), 0);
        LogConfig other;
        other.push_lvl = 0;
        log.set(other);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(log.get().push_lvl, 0);

        // Two entries with one id collapse into one JSON member: the second one's
        // change of the first entry is not a change.
        PointTerminalConfig twoSameId;
        twoSameId.terminals = {{7, QStringLiteral("a"), QStringLiteral("first")},
                               {7, QStringLiteral("b"), QStringLiteral("last")}};
        EnvVariable<PointTerminalConfig> terminals;
        terminals.set(twoSameId);
        QSignalSpy terminalSpy(&terminals, &PrivateEnvVariable::changed);
        PointTerminalConfig firstChanged = twoSameId;
        firstChanged.terminals[0].name = QStringLiteral("renamed");
        terminals.set(firstChanged);
        QCOMPARE(terminalSpy.count(), 0);
        QCOMPARE(terminals.get().terminals.at(0).name, QStringLiteral("first"));
    }

    void lockedVariableIgnoresWrites()
    {
        LockEnvVariable domain;
        QSignalSpy spy(&domain, &PrivateEnvVariable::changed);
        domain.set(QStringLiteral("a"));
        domain.set(QStringLiteral("a"));
        QCOMPARE(spy.count(), 2);
        domain.lock();
        QVERIFY(domain.isLocked());
        domain.set(QStringLiteral("b"));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(domain.get(), QStringLiteral("a"));

        const ConstEnvVariable fixed(QStringLiteral("stable"));
        QCOMPARE(fixed.get(), QStringLiteral("stable"));
    }

    void subscriptionRunsInsideTheWrite()
    {
        EnvVariable<int> value;
        int seen = -1;
        value.subscribe([&] { seen = value.get(); });
        value.set(3);
        QCOMPARE(seen, 3);
    }

    // A write from a pool thread is stored at once, so the next reader
    // anywhere sees it; the signal and the subscriptions run on the variable's
    // thread, once for the writes made before they ran. A locked text is still
    // posted in order with its writes.
    void poolWritesAreStoredAtOnceAndAnnouncedOnTheOwnerThread()
    {
        EnvVariable<int> value;
        LockEnvVariable host;
        QThread *subscriptionThread = nullptr;
        QList<int> seen;
        value.subscribe([&] {
            subscriptionThread = QThread::currentThread();
            seen << value.get();
        });
        QtConcurrent::run([&] {
            for (int i = 1; i <= 50; ++i) {
                value.set(i);
                if (value.get() != i)
                    return;
            }
            host.set(QStringLiteral("h"));
            host.lock();
            host.set(QStringLiteral("other"));
        }).waitForFinished();
        QCOMPARE(value.get(), 50);
        QVERIFY(seen.isEmpty());
        QTRY_COMPARE(seen, QList<int>{50});
        QCOMPARE(subscriptionThread, QThread::currentThread());
        QTRY_VERIFY(host.isLocked());
        QCOMPARE(host.get(), QStringLiteral("h"));
    }

    // A conditional write stores only when no change came between: the
    // version read with the value decides.
    void setIfUnchangedSince()
    {
        EnvVariable<int> value(1);
        const auto [held, version] = value.versioned();
        QCOMPARE(held, 1);
        QVERIFY(value.setIfUnchangedSince(version, 2));
        QCOMPARE(value.get(), 2);
        QVERIFY(!value.setIfUnchangedSince(version, 3));
        QCOMPARE(value.get(), 2);
        // A write of the held value is no change.
        const quint64 now = value.versioned().second;
        value.set(2);
        QVERIFY(value.setIfUnchangedSince(now, 4));
        QCOMPARE(value.get(), 4);
    }

    // Readers on pool threads copy the value while the owner writes it.
    void concurrentReadersSeeWholeValues()
    {
        EnvVariable<QString> text(QStringLiteral("a"));
        std::atomic<bool> stop{false};
        std::atomic<int> torn{0};
        auto reader = QtConcurrent::run([&] {
            while (!stop) {
                const QString copy = text.get();
                if (copy != QLatin1String("a") && copy != QString(1000, QLatin1Char('b')))
                    ++torn;
            }
        });
        for (int i = 0; i < 2000; ++i)
            text.set(i % 2 ? QString(1000, QLatin1Char('b')) : QStringLiteral("a"));
        stop = true;
        reader.waitForFinished();
        QCOMPARE(torn.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEnvVariable)
#include "tst_envvariable.moc"
