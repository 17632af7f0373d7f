#include "shiftseed.h"

#include "appcore/appenv.h"
#include "entities/shift.h"
#include "flowbench.h"
#include "futurewait.h"

namespace ShiftSeed {

QString allRights()
{
    return QString(28, QLatin1Char('a'));
}

QString ownShiftsOnly()
{
    QString rights = allRights();
    rights[4] = QLatin1Char('d');
    return rights;
}

QString noRights()
{
    return QString(28, QLatin1Char('d'));
}

void addUser(FlowBench &bench, int id, const QString &access)
{
    bench.exec(QStringLiteral("INSERT INTO user_general (id, firstname, pin, access, is_active) VALUES (?, ?, ?, ?, 1)"),
               {id, QStringLiteral("user %1").arg(id), QStringLiteral("%1").arg(1000 + id), access});
    awaitFuture(bench.env().userModel.update());
    FlowBench::settle();
}

void signIn(FlowBench &bench, int id, const QString &access)
{
    addUser(bench, id, access);
    bench.env().user.set(bench.env().userModel.userById(id));
    FlowBench::settle();
}

void storeShift(FlowBench &bench, const QString &uuid, const QString &type, int number, qint64 createdAt,
                const QVariant &closedAt, int userId, const QString &parentUuid)
{
    bench.exec(QStringLiteral("INSERT INTO shift (uuid, type, number, created_at, updated_at, closed_at, user_id, "
                              "parent_uuid) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {uuid, type, number, createdAt, createdAt, closedAt, userId, parentUuid});
}

Shift openGeneral(FlowBench &bench, const QString &uuid)
{
    storeShift(bench, uuid, QStringLiteral("general"), 1, 1700000000);
    Shift shift;
    shift.setUuid(uuid);
    shift.type = QStringLiteral("general");
    shift.number = 1;
    shift.created_at = 1700000000;
    shift.updated_at = 1700000000;
    bench.env().generalShift.set(shift);
    FlowBench::settle();
    return shift;
}

int rowCount(FlowBench &bench, const char *table)
{
    return bench.scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(QLatin1String(table))).toInt();
}

QVariant shiftColumn(FlowBench &bench, const QString &uuid, const char *column)
{
    return bench.scalar(QStringLiteral("SELECT %1 FROM shift WHERE uuid = ?").arg(QLatin1String(column)), {uuid});
}

} // namespace ShiftSeed
