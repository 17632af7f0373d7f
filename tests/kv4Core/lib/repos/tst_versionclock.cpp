// The clock of this terminal's versions: its own clock corrected by the offset
// its exchanges with the back office measure, taken only from an answer that
// can tell it, and never going back.

#include "heldclock.h"
#include "repos/versionclock.h"
#include "testcaseregistry.h"

#include <QTest>

#include <memory>

namespace {

constexpr qint64 Now = 1800000000;

} // namespace

class TestVersionClock : public QObject
{
    Q_OBJECT
    // This terminal's own clock, set by the test.
    std::unique_ptr<HeldClock> m_wall;

private Q_SLOTS:
    void init() { m_wall = std::make_unique<HeldClock>(Now); }
    void cleanup() { m_wall.reset(); }

    // One answer of the back office, its time `server` seconds from this
    // terminal's clock at the answer, after `roundTripMs`: the offset it
    // leaves, starting from none.
    void anAnswerSetsTheOffset_data()
    {
        QTest::addColumn<qint64>("server");
        QTest::addColumn<qint64>("roundTripMs");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("clocks agree") << qint64(0) << qint64(80) << qint64(0);
        QTest::newRow("a second of rounding") << qint64(1) << qint64(80) << qint64(0);
        QTest::newRow("a second of rounding, behind") << qint64(-1) << qint64(80) << qint64(0);
        QTest::newRow("ten minutes behind the back office") << qint64(600) << qint64(80) << qint64(600);
        QTest::newRow("ten minutes ahead of the back office") << qint64(-600) << qint64(80) << qint64(-600);
        // The back office read its clock half way: a slow answer is that much later here.
        QTest::newRow("ahead, a slow answer") << qint64(-600) << qint64(6000) << qint64(-597);
        QTest::newRow("an answer too slow to tell") << qint64(-600) << VersionClock::MaxRoundTripMs + 1 << qint64(0);
        QTest::newRow("within what a slow answer can tell") << qint64(-1) << qint64(4000) << qint64(0);
        QTest::newRow("a year off is a bad time") << VersionClock::MaxOffsetSeconds + 1 << qint64(80) << qint64(0);
        QTest::newRow("the largest offset taken") << -VersionClock::MaxOffsetSeconds << qint64(0)
                                                  << -VersionClock::MaxOffsetSeconds;
    }
    void anAnswerSetsTheOffset()
    {
        QFETCH(qint64, server);
        QFETCH(qint64, roundTripMs);
        QFETCH(qint64, offset);
        QCOMPARE(VersionClock::measure(Now + server, roundTripMs), offset != 0);
        QCOMPARE(VersionClock::offset(), offset);
        QCOMPARE(VersionClock::wallNow(), Now);
        QCOMPARE(VersionClock::now(), Now + offset);
    }

    // No time from the back office (a reply without one) moves nothing.
    void noTimeMovesNothing()
    {
        QVERIFY(VersionClock::measure(Now - 600, 0));
        QVERIFY(!VersionClock::measure(0, 0));
        QCOMPARE(VersionClock::offset(), -600);
    }

    // Once this terminal gave a second, it never gives an earlier one: a
    // correction back holds the clock until the corrected time passes it.
    // Within a change every read is the second the change began.
    void theClockNeverGoesBack()
    {
        QCOMPARE(VersionClock::now(), Now);
        QVERIFY(VersionClock::measure(Now - 30, 0));
        QCOMPARE(VersionClock::now(), Now);
        m_wall->set(Now + 29);
        QCOMPARE(VersionClock::now(), Now);
        m_wall->set(Now + 31);
        QCOMPARE(VersionClock::now(), Now + 1);
        {
            const VersionClock::ChangeScope change;
            m_wall->set(Now + 40);
            QCOMPARE(VersionClock::now(), Now + 1);
        }
        QCOMPARE(VersionClock::now(), Now + 10);
        // Forward, at once.
        QVERIFY(VersionClock::measure(Now + 100, 0));
        QCOMPARE(VersionClock::now(), Now + 100);
    }

    // The offset kept from an earlier run is in force from the start until
    // an exchange measures one; taken after a measurement, or out of bounds,
    // it changes nothing.
    void aKeptOffsetHoldsUntilTheFirstMeasurement_data()
    {
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<bool>("measuredFirst");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("kept, nothing measured") << qint64(-600) << false << qint64(-600);
        QTest::newRow("kept after a measurement") << qint64(-600) << true << qint64(45);
        QTest::newRow("the largest kept") << VersionClock::MaxOffsetSeconds << false << VersionClock::MaxOffsetSeconds;
        QTest::newRow("beyond the bound") << VersionClock::MaxOffsetSeconds + 1 << false << qint64(0);
    }
    void aKeptOffsetHoldsUntilTheFirstMeasurement()
    {
        QFETCH(qint64, kept);
        QFETCH(bool, measuredFirst);
        QFETCH(qint64, offset);
        if (measuredFirst)
            QVERIFY(VersionClock::measure(Now + 45, 0));
        QCOMPARE(VersionClock::restore(kept), offset == kept);
        QCOMPARE(VersionClock::offset(), offset);
        QCOMPARE(VersionClock::now(), Now + offset);
        // The first measurement replaces it, and a kept offset read again later does not.
        QCOMPARE(VersionClock::measure(Now + 30, 0), offset != 30);
        QVERIFY(!VersionClock::restore(kept));
        QCOMPARE(VersionClock::offset(), qint64(30));
    }
};

KV_TEST_GUILESS_MAIN(TestVersionClock)
#include "tst_versionclock.moc"
