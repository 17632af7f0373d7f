/*
 * Checks when a weekly schedule allows a discount, and which discounts two filtered views show
 * over one shared source model. The schedule rule is tested on fixed moments, so those results
 * don't depend on the clock. The filter test does use the real date: it builds schedules around
 * today's weekday, inserts rows as SQL, attaches both views to the source and then reloads it.
 * Views follow the source, so data changed in the database reaches them only after a reload.
 */
#include "listmodelcase.h"
#include "models/discountmodel.h"
#include "models/discountreceiptitemviewmodel.h"
#include "models/discountreceiptviewmodel.h"
#include "models/discountschedule.h"
#include "testcaseregistry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// 2026-12-18 is a Friday.
QDateTime at(const QString &dayAndTime)
{
    // The text must match this pattern down to the milliseconds, otherwise the result is an
    // invalid QDateTime, which scheduleRule() rejects before using it.
    return QDateTime::fromString(dayAndTime, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QJsonObject schedule(const char *json)
{
    // Text that doesn't parse gives an empty object here, not an error, so a typo in a test row
    // would quietly test a schedule without days.
    return QJsonDocument::fromJson(json).object();
}

QString discountRow(int id, const QString &type, const QString &forEntity, const QString &scheduleText,
                    const QString &deletedAt = QStringLiteral("NULL"))
{
    // A copy is needed because replace() below edits the string in place to double its single
    // quotes for SQL.
    QString text = scheduleText;
    // deletedAt goes in unquoted, so it can be NULL or a number. The last arg() takes four strings
    // at once and fills %2 to %5 in one pass, so a percent sign with a digit inside the schedule
    // is not taken for a placeholder.
    return QStringLiteral("INSERT INTO discount (id, type, name, percent, sum, description, entity, entity_io_type, "
                          "calc_type, for, schedule, deleted_at) VALUES (%1, '%2', 'd', 5, 0, 'о', 'e', 'i', 'c', '%3', "
                          "'%4', %5)")
        .arg(id)
        .arg(type, forEntity, text.replace(QLatin1Char('\''), QStringLiteral("''")), deletedAt);
}

QString todayName()
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday; the empty entry at index 0 lets it serve
    // as the index directly.
    static const QStringList names{QString(),           QStringLiteral("monday"),   QStringLiteral("tuesday"),
                                   QStringLiteral("wednesday"), QStringLiteral("thursday"), QStringLiteral("friday"),
                                   QStringLiteral("saturday"),  QStringLiteral("sunday")};
    return names.at(QDate::currentDate().dayOfWeek());
}

QString otherDayName()
{
    // Gives Tuesday on a Monday and Monday on the six other days, so it never equals today.
    return todayName() == QLatin1String("monday") ? QStringLiteral("tuesday") : QStringLiteral("monday");
}

} // namespace

class TestDiscountViewModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scheduleRule_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("active");
        // Both ends of a period belong to it: 12:00:00.000 is still active and 12:00:00.001 is
        // not.
        const QString twoPeriods = QStringLiteral(R"({"friday": [["09:00", "12:00"], ["18:00", "23:00"]]})");
        QTest::newRow("start of first period") << twoPeriods << "2026-12-18 09:00:00.000" << true;
        QTest::newRow("end of first period") << twoPeriods << "2026-12-18 12:00:00.000" << true;
        QTest::newRow("just after it") << twoPeriods << "2026-12-18 12:00:00.001" << false;
        QTest::newRow("just before the second") << twoPeriods << "2026-12-18 17:59:59.999" << false;
        QTest::newRow("start of second") << twoPeriods << "2026-12-18 18:00:00.000" << true;
        // The 19th is a Saturday, which has no key in this schedule; a day that isn't named is
        // allowed at any time.
        QTest::newRow("other day unrestricted") << twoPeriods << "2026-12-19 13:00:00.000" << true;
        // An end earlier than the start wraps within the same day: on Friday 23:30 is after 22:00
        // and 01:00 is before 02:00, so both are active, while 12:00 is neither. Saturday needs
        // its own period here, because without one it would be unrestricted and couldn't show that
        // Friday's period doesn't run on into Saturday morning.
        const QString overMidnight = QStringLiteral(R"({"friday": [["22:00", "02:00"]], "saturday": [["10:00", "11:00"]]})");
        QTest::newRow("past midnight, late") << overMidnight << "2026-12-18 23:30:00.000" << true;
        QTest::newRow("past midnight, early same day") << overMidnight << "2026-12-18 01:00:00.000" << true;
        QTest::newRow("past midnight, midday") << overMidnight << "2026-12-18 12:00:00.000" << false;
        QTest::newRow("past midnight, next day early") << overMidnight << "2026-12-19 01:00:00.000" << false;
        // With start equal to end the period is a single instant, not a wrap around the whole day.
        const QString instant = QStringLiteral(R"({"friday": [["10:00", "10:00"]]})");
        QTest::newRow("one millisecond") << instant << "2026-12-18 10:00:00.000" << true;
        QTest::newRow("one millisecond later") << instant << "2026-12-18 10:00:00.001" << false;
        // An element with one time is no period, yet it makes the list non-empty, so the day is
        // closed. The empty list below leaves the day open instead.
        QTest::newRow("one-time element hides the day") << QStringLiteral(R"({"friday": [["10:00"]]})")
                                                         << "2026-12-18 10:00:00.000" << false;
        QTest::newRow("empty list") << QStringLiteral(R"({"friday": []})") << "2026-12-18 10:00:00.000" << true;
        QTest::newRow("not a list") << QStringLiteral(R"({"friday": "all day"})") << "2026-12-18 10:00:00.000" << true;
        // An unreadable start counts as the beginning of the day, so 07:00 falls before the 08:00
        // end.
        QTest::newRow("bad start holds from midnight") << QStringLiteral(R"({"friday": [["x", "08:00"]]})")
                                                       << "2026-12-18 07:00:00.000" << true;
        // An unreadable end leaves the period open until the day is over, but the start still
        // holds: 21:00 is active and 19:00 is not.
        QTest::newRow("bad end holds to midnight") << QStringLiteral(R"({"friday": [["20:00", "x"]]})")
                                                   << "2026-12-18 21:00:00.000" << true;
        QTest::newRow("bad end, before start") << QStringLiteral(R"({"friday": [["20:00", "x"]]})")
                                               << "2026-12-18 19:00:00.000" << false;
        // The two fallbacks don't combine into a whole day: if neither time can be read, the
        // element allows nothing.
        QTest::newRow("neither parses") << QStringLiteral(R"({"friday": [["x", "y"]]})") << "2026-12-18 00:00:00.000"
                                        << false;
    }
    void scheduleRule()
    {
        QFETCH(QString, json);
        QFETCH(QString, moment);
        QFETCH(bool, active);
        const QDateTime now = at(moment);
        QVERIFY(now.isValid());
        // The temporary from toUtf8() lives until the end of this full expression, so the pointer
        // stays valid while the JSON is parsed.
        QCOMPARE(DiscountSchedule().isActiveAt(schedule(json.toUtf8().constData()), now), active);
    }

    // Plain discounts for the view's entity kind, not removed, allowed today.
    void filters()
    {
        // A one-time element closes the whole day, so the outcome doesn't depend on the hour at
        // which the test runs.
        const QString hidden = QStringLiteral(R"({"%1": [["x"]]})").arg(todayName());
        const QString elsewhere = QStringLiteral(R"({"%1": [["x"]]})").arg(otherDayName());
        // Rows 1 and 11 belong to the receipt view, 2 and 7 to the item view; an unreadable
        // schedule, as in row 2, restricts nothing. Rows 3 and 4 fail on type, 5 on removal, 6 and
        // 12 on today's schedule, 8 and 10 on the entity, and 9 on letter case.
        ListModelCase<DiscountModel> c({
            discountRow(1, "simple", "receipt", QString()),
            discountRow(2, "simple", "receipt_item", QStringLiteral("not json")),
            discountRow(3, "client_simple", "receipt", QString()),
            discountRow(4, "n_plus_one", "receipt_item", QString()),
            discountRow(5, "simple", "receipt", QString(), QStringLiteral("1700000000")),
            discountRow(6, "simple", "receipt", hidden),
            discountRow(7, "simple", "receipt_item", elsewhere),
            discountRow(8, "simple", "order", QString()),
            discountRow(9, "Simple", "receipt", QString()),
            discountRow(10, "simple", "", QString()),
            // Cyrillic text inside the schedule turns into '?' as Latin-1 and still parses.
            discountRow(11, "simple", "receipt", QStringLiteral(R"({"%1": [["x"]], "note": "акция"})").arg(otherDayName())),
            discountRow(12, "simple", "receipt", QStringLiteral(R"({"%1": [["x"]], "заметка": 1})").arg(todayName())),
        });
        QCOMPARE(c.error, QString());
        DiscountReceiptViewModel receipt;
        DiscountReceiptItemViewModel item;
        receipt.setSourceModel(&c.model);
        item.setSourceModel(&c.model);
        // Created after the views are attached, so that a reset caused by attaching isn't counted.
        QSignalSpy receiptResets(&receipt, &QAbstractItemModel::modelReset);
        QCOMPARE(c.reload(), 1);
        QCOMPARE(receiptResets.size(), 1);
        QCOMPARE(roleColumn(receipt), QStringLiteral("1,11"));
        QCOMPARE(roleColumn(item), QStringLiteral("2,7"));
        // The two views name the same role number differently, so a delegate written for one can't
        // read this field by name in the other.
        QCOMPARE(receipt.roleNames().value(262), QByteArray("descriptionRole"));
        QCOMPARE(item.roleNames().value(262), QByteArray("description"));
        QVERIFY(!receipt.roleNames().contains(273));
        QCOMPARE(receipt.data(receipt.index(0, 0), 262), QVariant(QStringLiteral("о")));
        QVERIFY(!item.data(item.index(0, 0), 267).isValid());

        // A reload of the source filters again.
        c.db.scalar(QStringLiteral("UPDATE discount SET deleted_at = 5 WHERE id = 1"));
        c.reload();
        // Row 1 now has a removal time and drops out; row 11 is untouched and stays.
        QCOMPARE(roleColumn(receipt), QStringLiteral("11"));
    }

    // The minute refresh is off until its owner starts it.
    void minuteRefreshStaysOff()
    {
        DiscountReceiptViewModel receipt;
        DiscountReceiptItemViewModel item;
        // Both views are checked right after construction, before anything could have started the
        // refresh.
        QVERIFY(!receipt.minuteRefreshActive());
        QVERIFY(!item.minuteRefreshActive());
        receipt.startMinuteRefresh();
        QVERIFY(receipt.minuteRefreshActive());
        receipt.stopMinuteRefresh();
        QVERIFY(!receipt.minuteRefreshActive());
    }
};

// The moc include that follows is required because a class with Q_OBJECT is defined in a .cpp.
KV_TEST_GUILESS_MAIN(TestDiscountViewModels)
#include "tst_discountviewmodels.moc"
