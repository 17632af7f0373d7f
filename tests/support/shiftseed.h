#pragma once

#include <QString>
#include <QVariant>

class FlowBench;
class Shift;

// Staff and shifts for the shift flow tests, written into a bench's database
// and environment.
namespace ShiftSeed {

// Rights strings: every right granted; every action right but none over other
// staff members' shifts; every right refused.
QString allRights();
QString ownShiftsOnly();
QString noRights();

// A member of staff with a PIN and that rights string, loaded into the user list.
void addUser(FlowBench &bench, int id, const QString &access = allRights());
// The same, then signed in as the current user.
void signIn(FlowBench &bench, int id, const QString &access = allRights());

// A stored shift row; `closedAt` NULL (an invalid QVariant) leaves it open.
void storeShift(FlowBench &bench, const QString &uuid, const QString &type, int number, qint64 createdAt,
                const QVariant &closedAt = QVariant(), int userId = 0, const QString &parentUuid = QStringLiteral(""));
// A stored open general shift that becomes the current one.
Shift openGeneral(FlowBench &bench, const QString &uuid = QStringLiteral("g-1"));

// The number of rows of the table.
int rowCount(FlowBench &bench, const char *table);
// The named column of the stored shift.
QVariant shiftColumn(FlowBench &bench, const QString &uuid, const char *column);

} // namespace ShiftSeed
