// Refusals are counted per cause, never per source: however many addresses a
// flood comes from, a cause writes one line at once and then one line a
// window with its count and a few of its sources, and is passed on at most
// once a pass-on window. Once a flood is over, what it left free in the
// allocator goes back to the system.

#include "logcapture.h"
#include "memorybounds.h"
#include "services/syncdb/shared/refusaltally.h"
#include "shared/heapreturn.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QRegularExpression>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <vector>

class TestRefusalTally : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFloodFromManySourcesWritesOneLineAWindowPerCause()
    {
        LogCapture log;
        RefusalTally tally("[TEST] op=refusal");
        constexpr int LogMs = 400;
        tally.setWindows(LogMs, 100000);
        const QStringList causes{QStringLiteral("unsigned"), QStringLiteral("bad-signature")};
        int passedOn = 0;
        constexpr int PerCause = 5000;
        for (int i = 0; i < PerCause; ++i) {
            for (const QString &cause : causes)
                passedOn += tally.count(cause, QStringLiteral("127.0.1.%1").arg(i % 250 + 1)) ? 1 : 0;
        }
        // One line for each cause's first refusal, and the first one passed on.
        QCOMPARE(log.matching(QStringLiteral("[TEST] op=refusal")).size(), 2);
        QCOMPARE(passedOn, 2);
        // The rest in one line per cause at the window's end, with their number and three sources.
        QVERIFY(waitUntil([&] { return log.matching(QStringLiteral("[TEST] op=refusal")).size() == 4; }));
        qint64 logged = 0;
        for (const LogCapture::Record &record : log.matching(QStringLiteral("[TEST] op=refusal"))) {
            const QRegularExpressionMatch count = QRegularExpression(QStringLiteral(" count=(\\d+) ")).match(record.message);
            QVERIFY2(count.hasMatch(), qPrintable(record.message));
            logged += count.captured(1).toLongLong();
            QVERIFY2(record.message.count(QStringLiteral("127.0.1.")) <= RefusalTally::SourcesNamed,
                     qPrintable(record.message));
        }
        QCOMPARE(logged, qint64(2 * PerCause));
        for (const QString &cause : causes) {
            QCOMPARE(tally.counted(cause), qint64(PerCause));
            QCOMPARE(tally.linesWritten(cause), qint64(2));
        }
    }

    // A cause is passed on at most once a pass-on window, whatever the source;
    // another cause is passed on on its own.
    void aCauseIsPassedOnOnceAWindow()
    {
        LogCapture log;
        RefusalTally tally("[TEST] op=refusal");
        tally.setWindows(100000, 300);
        QVERIFY(tally.count(QStringLiteral("stale"), QStringLiteral("a")));
        QVERIFY(!tally.count(QStringLiteral("stale"), QStringLiteral("b")));
        QVERIFY(tally.count(QStringLiteral("unsigned"), QStringLiteral("b")));
        bool passed = false;
        QVERIFY(waitUntil([&] { return passed = passed || tally.count(QStringLiteral("stale"), QStringLiteral("c")); }));
    }

    // A few refusals are no flood; a flood's end gives back the memory it left
    // free, here 64 MiB of small blocks freed below one still in use, which
    // the allocator would otherwise keep.
    void aFloodThatIsOverGivesItsMemoryBack()
    {
        LogCapture log;
        RefusalTally tally("[TEST] op=refusal");
        constexpr int QuietMs = 200;
        tally.setWindows(100000, 100000, QuietMs);
        const QString over = QStringLiteral("[TEST] op=refusal flood=over");
        for (int i = 0; i < 10; ++i)
            tally.count(QStringLiteral("unsigned"), QStringLiteral("127.0.1.1"));
        QTest::qWait(3 * QuietMs);
        QVERIFY(log.matching(over).isEmpty());

        constexpr qint64 BlockBytes = 4000;
        constexpr qint64 Blocks = 64 * 1024 * 1024 / BlockBytes;
        std::vector<void *> blocks;
        for (qint64 i = 0; i < Blocks; ++i) {
            blocks.push_back(std::malloc(BlockBytes));
            std::memset(blocks.back(), 1, BlockBytes);
        }
        void *inUse = std::malloc(BlockBytes);
        std::memset(inUse, 1, BlockBytes);
        for (void *block : blocks)
            std::free(block);
        const qint64 heldKib = HeapReturn::residentKib();

        for (qint64 i = 0; i < RefusalTally::FloodRefusals; ++i)
            tally.count(QStringLiteral("pending-full"), QStringLiteral("127.0.1.%1").arg(i % 250 + 1));
        QVERIFY(waitUntil([&] { return !log.matching(over).isEmpty(); }));
        const qint64 nowKib = HeapReturn::residentKib();
        std::free(inUse);
        if (MemoryBounds::hold)
            QVERIFY2(nowKib < heldKib - 32 * 1024,
                     qPrintable(QStringLiteral("%1 KiB before, %2 after").arg(heldKib).arg(nowKib)));
        const QString line = log.matching(over).constFirst().message;
        qInfo("%s", qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral(" count=%1 ").arg(RefusalTally::FloodRefusals + 10)), qPrintable(line));
        QCOMPARE(log.matching(over).size(), 1);
    }
};

KV_TEST_GUILESS_MAIN(TestRefusalTally)
#include "tst_refusaltally.moc"
