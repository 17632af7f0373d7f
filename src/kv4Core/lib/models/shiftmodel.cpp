#include "shiftmodel.h"

#include "logic/querypattern.h"
#include "repos/entityrepo.h"
#include "shared/appexception.h"


namespace {

enum Role {
    IdRole = 257,
    UuidRole = 258,
    ParentUuidRole = 259,
    TypeRole = 260,
    NumberRole = 261,
    UserIdRole = 263,
    CreatedByRole = 264,
    CreatedAtRole = 265,
    UpdatedAtRole = 266,
    ClosedAtRole = 267
};

// The purge keeps the latest general shift and each user's latest personal
// shift however old they are. The age is bound as the modifier "-N day".
const char *const PurgeSql =
    " DELETE  FROM shift  WHERE  closed_at < strftime( '%s', 'now', ? )  AND uuid NOT IN (    SELECT uuid    FROM "
    "shift    WHERE (type = 'general' AND number = (SELECT MAX(number) FROM    shift WHERE type = 'general'))   OR "
    "(type = 'personal'    AND number = (SELECT MAX(number) FROM shift AS s2 WHERE    s2.type = 'personal' AND "
    "s2.user_id = shift.user_id))  );";

} // namespace

ShiftModel::ShiftModel(QObject *parent) : EntityListModel(parent) {}

ShiftModel::~ShiftModel() = default;

QVariant ShiftModel::roleValue(const Shift &shift, int role) const
{
    switch (role) {
    case IdRole: return shift.id;
    case UuidRole: return shift.uuidValue();
    case ParentUuidRole: return shift.parent_uuid;
    case TypeRole: return shift.type;
    case NumberRole: return shift.number;
    case UserIdRole: return shift.user_id;
    case CreatedByRole: return shift.created_by;
    case CreatedAtRole: return shift.created_at;
    case UpdatedAtRole: return shift.updated_at;
    case ClosedAtRole: return shift.closed_at;
    default: return {};
    }
}

QHash<int, QByteArray> ShiftModel::roleNames() const
{
    return {{IdRole, "idRole"},           {UuidRole, "uuidRole"},           {ParentUuidRole, "parentUuidRole"},
            {TypeRole, "typeRole"},       {NumberRole, "numberRole"},       {UserIdRole, "userIdRole"},
            {CreatedByRole, "createdByRole"}, {CreatedAtRole, "createdAtRole"}, {UpdatedAtRole, "updatedAtRole"},
            {ClosedAtRole, "closedAtRole"}};
}

Shift ShiftModel::generalShift() const
{
    return firstRow([](const Shift &shift) { return shift.type == QLatin1String("general"); });
}

Shift ShiftModel::shiftByUuid(const QString &uuid) const
{
    return firstRow([&uuid](const Shift &shift) { return shift.uuidValue() == uuid; });
}

Shift ShiftModel::shiftAt(int row) const
{
    return rowAt(row);
}

int ShiftModel::indexOfUuid(const QString &uuid) const
{
    return firstRowIndex([&uuid](const Shift &shift) { return shift.uuidValue() == uuid; });
}

VoidFuture ShiftModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<Shift>(QStringLiteral("SELECT s.* FROM shift s ORDER BY s.number DESC;"), {}); },
                      "ShiftModel::update::<lambda_2>::operator ()");
}

VoidFuture ShiftModel::removeOldEntity(int dayOld)
{
    if (!acceptsAge(dayOld, "ShiftModel::removeOldEntity::<lambda_2>::operator ()"))
        return QtFuture::makeReadyFuture();
    const QString age = QStringLiteral("-%1 day").arg(dayOld);
    return purge(QString::fromLatin1(PurgeSql), "ShiftModel::removeOldEntity::<lambda_2>::operator ()", {age});
}

VoidFuture ShiftModel::insert(const Shift &shift)
{
    return insert(QList<Shift>{shift});
}

VoidFuture ShiftModel::insert(const QList<Shift> &shiftList)
{
    return storeThen([shiftList] { return EntityRepo::insert(shiftList); },
                     [shiftList](QList<Shift> &rows) { place(rows, shiftList); },
                     "ShiftModel::insert::<lambda_2>::operator ()");
}

void ShiftModel::placeStored(const QList<Shift> &shifts)
{
    layOverStored([shifts](QList<Shift> &rows) { place(rows, shifts); });
}

void ShiftModel::place(QList<Shift> &held, const QList<Shift> &shifts)
{
    for (const Shift &shift : shifts) {
        bool found = false;
        for (Shift &row : held) {
            if (row.uuidValue() == shift.uuidValue()) {
                row = shift;
                found = true;
            }
        }
        if (!found)
            held.prepend(shift);
    }
}
