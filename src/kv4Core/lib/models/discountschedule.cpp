#include "discountschedule.h"

#include "services/useraccess/discountschedule.h"

DiscountSchedule::DiscountSchedule() = default;

bool DiscountSchedule::isActiveNow(const QJsonObject &schedule) const
{
    return isActiveAt(schedule, QDateTime::currentDateTime());
}

bool DiscountSchedule::isActiveAt(const QJsonObject &schedule, const QDateTime &now) const
{
    return scheduleAdmits(schedule, now);
}
