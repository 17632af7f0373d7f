/*
 * Checks how SyncBatchSize adapts the number of rows per request: a failed request halves the size
 * that was sent, and twenty full requests in a row double it again. effective() gives the smaller
 * of the reduced size and the caller's limit. A second rule, kept by row size in rowRefused() and
 * rowTaken(), decides which rows must go alone.
 */
#include "services/env/syncbatchsize.h"
#include "testcaseregistry.h"

#include <QTest>

class TestSyncBatchSize : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shrinkThenGrowBack()
    {
        SyncBatchSize size;
        QCOMPARE(size.effective(100), 100);
        size.shrink(100);
        QCOMPARE(size.effective(100), 50);
        // 40 rows are fewer than the reduced size of 50, so even twenty such requests do not count
        // towards growing.
        for (int i = 0; i < 20; ++i)
            size.recordSent(40, 100);
        QCOMPARE(size.effective(100), 50);
        for (int i = 0; i < 19; ++i)
            size.recordSent(50, 100);
        QCOMPARE(size.effective(100), 50);
        // The twentieth full request doubles 50 to 100.
        size.recordSent(50, 100);
        QCOMPARE(size.effective(100), 100);
    }

    void growsByDoubling()
    {
        SyncBatchSize size;
        size.shrink(20);
        QCOMPARE(size.effective(100), 10);
        for (int i = 0; i < 20; ++i)
            size.recordSent(10, 100);
        QCOMPARE(size.effective(100), 20);
    }

    void oneRowFailureResetsTheCountOnly()
    {
        SyncBatchSize size;
        size.shrink(60);
        for (int i = 0; i < 19; ++i)
            size.recordSent(30, 100);
        // One row cannot be halved, so the size stays 30, but the 19 requests counted so far are
        // lost and the next one is the first again.
        size.shrink(1);
        QCOMPARE(size.effective(100), 30);
        size.recordSent(30, 100);
        QCOMPARE(size.effective(100), 30);
    }

    // A row refused alone and set aside says nothing of the batch: the next
    // request is at the limit, the count towards growing starts anew, and a
    // row as large goes alone until one that large is taken.
    void aRowSetAsideRestoresTheLimit()
    {
        SyncBatchSize size;
        // Each step halves with rounding down, and the last takes 3 to 1.
        for (int sent : {100, 50, 25, 12, 6, 3})
            size.shrink(sent);
        QCOMPARE(size.effective(100), 1);
        // Shrinking alone sets no row size apart, not even at a batch of one.
        QVERIFY(!size.goesAlone(1 << 30));
        size.rowRefused(30000);
        QCOMPARE(size.effective(100), 100);
        QVERIFY(size.goesAlone(30000));
        QVERIFY(!size.goesAlone(29999));
        size.rowRefused(40000); // the smallest refusal stands
        QVERIFY(size.goesAlone(30000));
        size.rowTaken(29000);
        QVERIFY(size.goesAlone(30000));
        // 30500 is above the refused 30000, so the mark is lifted for larger rows too, such as
        // 40000.
        size.rowTaken(30500);
        QVERIFY(!size.goesAlone(40000));
        size.shrink(100);
        QCOMPARE(size.effective(100), 50);
        for (int i = 0; i < 19; ++i)
            size.recordSent(50, 100);
        QCOMPARE(size.effective(100), 50);
    }

    void limitBelowReducedSize()
    {
        SyncBatchSize size;
        size.shrink(100);
        QCOMPARE(size.effective(40), 40);
        // The limit of 40 fills these requests, yet they are measured against the reduced 50, so
        // 25 of them do not make it grow.
        for (int i = 0; i < 25; ++i)
            size.recordSent(40, 40);
        QCOMPARE(size.effective(100), 50);
    }
};

KV_TEST_GUILESS_MAIN(TestSyncBatchSize)
#include "tst_syncbatchsize.moc"
