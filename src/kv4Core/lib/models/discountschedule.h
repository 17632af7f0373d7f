#pragma once

#include <QDateTime>
#include <QJsonObject>

// The weekly schedule of a discount: a JSON object whose keys are weekday
// names ("monday" ... "sunday") and whose values are lists of periods
// ["hh:mm", "hh:mm"], both ends included to the millisecond. A day without a
// key, or with an empty list, is not restricted; a period whose start is after
// its end runs over midnight within its own day (from the start to midnight and
// from midnight to the end). An element that is no period is skipped; a time
// that does not parse counts as before midnight. The rule itself is
// scheduleAdmits, which the business rules use as well.
class DiscountSchedule
{
public:
    DiscountSchedule();

    // True when the schedule allows the current local moment.
    bool isActiveNow(const QJsonObject &schedule) const;
    // True when the schedule allows the local moment `now`.
    bool isActiveAt(const QJsonObject &schedule, const QDateTime &now) const;
};
