/*
 * Checks a timer that fires at minute boundaries: first the interval calculation alone, then real
 * firings with an injected fixed clock, so that a wait lasts about a second instead of up to a
 * minute.
 */
#include "shared/minutetimer.h"
#include "testcaseregistry.h"

#include <QSignalSpy>
#include <QTest>

class TestMinuteTimer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void intervalToTheNextMinute_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("interval");
        // At second 0 the wait is a whole minute, never 0, which would fire again at once.
        QTest::newRow("second 0") << QTime(12, 0, 0) << 60000;
        // Milliseconds are not subtracted: (60 - 30) * 1000 = 30000, although only 29300 ms
        // remain.
        QTest::newRow("half past") << QTime(12, 0, 30, 700) << 30000;
        QTest::newRow("last tenth") << QTime(12, 0, 59, 900) << 1000;
    }
    void intervalToTheNextMinute()
    {
        QFETCH(QTime, now);
        QFETCH(int, interval);
        QCOMPARE(MinuteTimer::msecsToNextMinute(QDateTime(QDate(2024, 1, 1), now)), interval);
    }

    // With the clock at the end of a minute the timer fires, then re-arms itself.
    void firesAtTheMinuteAndRearms()
    {
        MinuteTimer timer;
        // The clock stands still at second 59, so each arming gives 1000 ms.
        timer.setClock([] { return QDateTime(QDate(2024, 1, 1), QTime(12, 0, 59, 950)); });
        QSignalSpy fired(&timer, &MinuteTimer::timeout);
        timer.start();
        QVERIFY(fired.wait(5000));
        QVERIFY(timer.isActive());
        QVERIFY(fired.wait(5000));
        timer.stop();
        QVERIFY(!timer.isActive());
        const int count = fired.count();
        // Longer than the 1000 ms interval, so a firing left over after stop() would be counted.
        QTest::qWait(1200);
        QCOMPARE(fired.count(), count);
    }

    void stopThenStartGivesOneFiring()
    {
        MinuteTimer timer;
        timer.setClock([] { return QDateTime(QDate(2024, 1, 1), QTime(12, 0, 59)); });
        QSignalSpy fired(&timer, &MinuteTimer::timeout);
        timer.start();
        timer.stop();
        timer.start();
        QVERIFY(fired.wait(5000));
        QCOMPARE(fired.count(), 1);
    }
};

KV_TEST_GUILESS_MAIN(TestMinuteTimer)
#include "tst_minutetimer.moc"
