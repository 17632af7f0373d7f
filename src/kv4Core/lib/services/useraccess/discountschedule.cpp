/*
 * Looks up the ranges listed for the weekday of the given moment and admits it as soon as one of
 * them covers its time of day.
 */
#include "discountschedule.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTime>

#include <array>

namespace {

const std::array<QString, 7> &weekdays()
{
    static const std::array<QString, 7> names{
        QStringLiteral("monday"), QStringLiteral("tuesday"),  QStringLiteral("wednesday"), QStringLiteral("thursday"),
        QStringLiteral("friday"), QStringLiteral("saturday"), QStringLiteral("sunday")};
    return names;
}

// Milliseconds since midnight of "hh:mm"; -1 when the text is not a time.
int msecsOf(const QJsonValue &text)
{
    const QTime time = QTime::fromString(text.toString(), QStringLiteral("hh:mm"));
    return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

bool rangeAdmits(const QJsonArray &range, int now)
{
    const int start = msecsOf(range.at(0));
    const int end = msecsOf(range.at(1));
    // With "22:00" and "02:00" the start is greater than the end, so 23:00 passes by the first
    // half of the last test and 01:00 by the second.
    if (start <= end)
        return start <= now && now <= end;
    return now >= start || now <= end;
}

} // namespace

bool scheduleAdmits(const QJsonObject &schedule, const QDateTime &now)
{
    // Qt counts Monday as 1 and Sunday as 7. The date must be valid: an invalid one gives day 0,
    // and `at` throws.
    const QString day = weekdays().at(now.date().dayOfWeek() - 1);
    const QJsonArray ranges = schedule.value(day).toArray();
    if (ranges.isEmpty())
        return true;
    const int msecs = now.time().msecsSinceStartOfDay();
    for (const QJsonValue &value : ranges) {
        const QJsonArray range = value.toArray();
        // An entry with fewer than two elements is skipped, so a day holding only such entries
        // admits nothing.
        if (range.size() >= 2 && rangeAdmits(range, msecs))
            return true;
    }
    return false;
}
