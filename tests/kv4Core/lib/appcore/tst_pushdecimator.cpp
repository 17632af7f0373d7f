/*
 * Checks that a PushDecimator with a 300-second window drops repeated messages, on a clock the
 * tests move by hand.
 */
#include "appcore/pushdecimator.h"
#include "testcaseregistry.h"

#include <QTest>

class TestPushDecimator : public QObject
{
    Q_OBJECT
private:
    QDateTime m_now = QDateTime(QDate(2024, 1, 1), QTime(12, 0));
    // The lambda reads m_now through this at each call, so moving m_now also moves the time of a
    // decimator already built.
    PushDecimator decimator() { return PushDecimator(300, [this] { return m_now; }); }

private Q_SLOTS:
    void repeatsWithinTheWindowAreDropped()
    {
        PushDecimator d = decimator();
        QVERIFY(!d.suppress(QStringLiteral("a")));
        m_now = m_now.addSecs(10);
        QVERIFY(d.suppress(QStringLiteral("a")));
        // Now 309 seconds after the first "a" but 299 after the dropped one: a dropped repeat
        // restarts the window.
        m_now = m_now.addSecs(299);
        QVERIFY(d.suppress(QStringLiteral("a")));
        m_now = m_now.addSecs(300);
        QVERIFY(!d.suppress(QStringLiteral("a")));
        QVERIFY(!d.suppress(QStringLiteral("b")));
    }

    // An old entry leaves only when another message is let through; it is then new again.
    void oldEntriesArePurged()
    {
        PushDecimator d = decimator();
        QVERIFY(!d.suppress(QStringLiteral("old")));
        m_now = m_now.addSecs(601);
        QVERIFY(!d.suppress(QStringLiteral("other")));
        m_now = m_now.addSecs(1);
        QVERIFY(!d.suppress(QStringLiteral("old")));
    }
};

KV_TEST_GUILESS_MAIN(TestPushDecimator)
#include "tst_pushdecimator.moc"
