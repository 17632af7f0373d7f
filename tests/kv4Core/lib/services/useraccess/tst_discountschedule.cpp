/*
 * Feeds scheduleAdmits a JSON object keyed by weekday and a moment, and checks whether that moment
 * is admitted. The data method fills a table that Qt Test replays row by row through the method
 * after it, on one fixed date so that only the time of day varies. The last test instead keeps to
 * noon and moves the date through a week.
 */
#include "services/useraccess/discountschedule.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The weekly schedule of a discount against a given local moment.
class TestDiscountSchedule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void admits_data()
    {
        QTest::addColumn<QJsonObject>("schedule");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("admitted");
        // 2026-12-14 is a Monday.
        const auto monday = [](QJsonArray ranges) { return QJsonObject{{QStringLiteral("monday"), ranges}}; };
        // The end lies before the start, so the range wraps: 23:30 and 01:00 are admitted, 12:00
        // is not. At 01:00 it is still Monday, so Monday's own entry covers its early hours.
        const QJsonObject night = monday({QJsonArray{"22:00", "02:00"}});
        const QJsonObject day = monday({QJsonArray{"10:00", "18:00"}});
        QTest::newRow("no key for today") << QJsonObject{{"tuesday", QJsonArray{QJsonArray{"10:00", "11:00"}}}}
                                          << "12:00:00.000" << true;
        QTest::newRow("empty day") << monday({}) << "12:00:00.000" << true;
        QTest::newRow("not an array") << QJsonObject{{"monday", "10:00"}} << "12:00:00.000" << true;
        QTest::newRow("over midnight, late") << night << "23:30:00.000" << true;
        QTest::newRow("over midnight, early") << night << "01:00:00.000" << true;
        QTest::newRow("over midnight, noon") << night << "12:00:00.000" << false;
        QTest::newRow("at the end, to the millisecond") << day << "18:00:00.000" << true;
        QTest::newRow("a millisecond after the end") << day << "18:00:00.001" << false;
        QTest::newRow("a second after the end") << day << "18:00:01.000" << false;
        QTest::newRow("at the start") << day << "10:00:00.000" << true;
        QTest::newRow("before the start") << day << "09:59:59.999" << false;
        QTest::newRow("second range admits") << monday({QJsonArray{"08:00", "09:00"}, QJsonArray{"11:00", "12:00"}})
                                             << "11:30:00.000" << true;
        // A range without an end is skipped, but the day does not become open as with an empty
        // list: no range admits 08:00, so the answer is false.
        QTest::newRow("short range passed over") << monday({QJsonArray{"08:00"}}) << "08:00:00.000" << false;
        // A start that is no time acts as the beginning of the day: midnight passes, and the 09:00
        // end still binds.
        QTest::newRow("unreadable start") << monday({QJsonArray{"xx", "09:00"}}) << "00:00:00.000" << true;
        QTest::newRow("unreadable start, after the end") << monday({QJsonArray{"xx", "09:00"}}) << "09:00:00.001"
                                                         << false;
        QTest::newRow("unreadable end") << monday({QJsonArray{"20:00", 7}}) << "23:59:59.999" << true;
        QTest::newRow("unreadable end, before the start") << monday({QJsonArray{"20:00", 7}}) << "19:59:59.999"
                                                          << false;
    }
    void admits()
    {
        QFETCH(QJsonObject, schedule);
        QFETCH(QString, at);
        QFETCH(bool, admitted);
        const QDateTime now(QDate(2026, 12, 14), QTime::fromString(at, QStringLiteral("hh:mm:ss.zzz")));
        QVERIFY(now.isValid());
        QCOMPARE(scheduleAdmits(schedule, now), admitted);
    }

    // Every weekday is looked up by its own lower-case name.
    void weekdays()
    {
        // The order matters: index i is also the number of days after Monday the 14th, so Sunday,
        // index 6, falls on the 20th.
        const QStringList names{"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
        for (int i = 0; i < names.size(); ++i) {
            const QDateTime noon(QDate(2026, 12, 14).addDays(i), QTime(12, 0));
            const QJsonObject closedToday{{names.at(i), QJsonArray{QJsonArray{"08:00", "09:00"}}}};
            QVERIFY2(!scheduleAdmits(closedToday, noon), qPrintable(names.at(i)));
            // The next day has no key in this schedule and is therefore unrestricted, which shows
            // the refusal came from today's name alone.
            QVERIFY2(scheduleAdmits(closedToday, noon.addDays(1)), qPrintable(names.at(i)));
        }
    }
};

KV_TEST_GUILESS_MAIN(TestDiscountSchedule)
#include "tst_discountschedule.moc"
