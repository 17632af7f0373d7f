#include "shared/recordturn.h"
#include "scopedtasks.h"
#include "testcaseregistry.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>

// One holder per record at a time, across threads; a turn goes back when its
// holder ends, and a wait for a taken turn ends with it or with the time-out.
class TestRecordTurn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneHolderPerRecord()
    {
        RecordTurn first = RecordTurn::tryTake("o-1");
        QVERIFY(first.held());
        QVERIFY(!RecordTurn::tryTake("o-1").held());
        QVERIFY(RecordTurn::tryTake("o-2").held());
        // The empty key names no record: always free.
        RecordTurn none = RecordTurn::tryTake(QString());
        QVERIFY(none.held() && RecordTurn::tryTake(QString()).held());

        RecordTurn moved = std::move(first);
        QVERIFY(moved.held() && !first.held());
        QVERIFY(!RecordTurn::tryTake("o-1").held());
        moved = RecordTurn();
        QVERIFY(RecordTurn::tryTake("o-1").held());
    }

    // A holder on another thread: the wait ends when it lets go, or fails
    // after its time-out while it holds on.
    void aWaitEndsWithTheHolderOrTheTimeOut()
    {
        std::atomic<bool> taken{false};
        std::atomic<bool> letGo{false};
        ScopedTasks tasks([&letGo] { letGo = true; });
        tasks.thread([&] {
            RecordTurn turn = RecordTurn::take("o-3", 1000);
            taken = turn.held();
            while (!letGo)
                QThread::msleep(5);
        });
        QVERIFY(QTest::qWaitFor([&] { return taken.load(); }, 5000));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(!RecordTurn::take("o-3", 150).held());
        QVERIFY(clock.elapsed() >= 140);

        tasks.thread([&] {
            QThread::msleep(100);
            letGo = true;
        });
        RecordTurn mine = RecordTurn::take("o-3", 5000);
        QVERIFY(mine.held());
        QVERIFY(letGo.load());
    }
};

KV_TEST_GUILESS_MAIN(TestRecordTurn)
#include "tst_recordturn.moc"
