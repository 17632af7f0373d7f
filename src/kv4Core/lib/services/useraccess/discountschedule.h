#pragma once

class QDateTime;
class QJsonObject;

// Whether a discount's weekly schedule admits the local moment `now`. The
// schedule maps a weekday in lower case ("monday" ... "sunday") to an array of
// ranges ["hh:mm", "hh:mm"]; a day without ranges admits the whole day. Both
// ends are included to the millisecond; a range whose start is after its end
// runs over midnight. An unreadable time counts as just before midnight.
bool scheduleAdmits(const QJsonObject &schedule, const QDateTime &now);
