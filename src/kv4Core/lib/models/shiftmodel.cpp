#include "shiftmodel.h"

#include "logic/querypattern.h"
#include "repos/entityrepo.h"
#include "shared/appexception.h"

#include <QThread>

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

ShiftModel::ShiftModel(QObject *parent) : EntityModel(parent) {}

ShiftModel::~ShiftModel() = default;

int ShiftModel::rowCount(const QModelIndex &) const
{
    const QMutexLocker lock(&m_lock);
    return int(m_shifts.size());
}

QVariant ShiftModel::data(const QModelIndex &index, int role) const
{
    const Shift shift = shiftAt(index.row());
    if (shift.uuidValue().isEmpty())
        return {};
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

template <typename Match>
Shift ShiftModel::firstShift(Match match) const
{
    const QMutexLocker lock(&m_lock);
    for (const Shift &shift : m_shifts) {
        if (match(shift))
            return shift;
    }
    return Shift();
}

Shift ShiftModel::generalShift() const
{
    return firstShift([](const Shift &shift) { return shift.type == QLatin1String("general"); });
}

Shift ShiftModel::shiftByUuid(const QString &uuid) const
{
    return firstShift([&uuid](const Shift &shift) { return shift.uuidValue() == uuid; });
}

Shift ShiftModel::shiftAt(int row) const
{
    const QMutexLocker lock(&m_lock);
    return row >= 0 && row < m_shifts.size() ? m_shifts.at(row) : Shift();
}

int ShiftModel::indexOfUuid(const QString &uuid) const
{
    const QMutexLocker lock(&m_lock);
    for (qsizetype row = 0; row < m_shifts.size(); ++row) {
        if (m_shifts.at(row).uuidValue() == uuid)
            return int(row);
    }
    return -1;
}

VoidFuture ShiftModel::update(QString)
{
    return QueryPattern::list<Shift>(QStringLiteral("SELECT s.* FROM shift s ORDER BY s.number DESC;"), {})
        .then(this, [this](QList<Shift> shifts) { setShifts(std::move(shifts)); })
        .onFailed(this, [this](const AppException &e) {
            logFailure("ShiftModel::update::<lambda_2>::operator ()", "load", e);
        });
}

VoidFuture ShiftModel::removeOldEntity(int dayOld)
{
    const QString age = QStringLiteral("-%1 day").arg(dayOld);
    return AsyncSQLQuery::exec(QString::fromLatin1(PurgeSql), {age})
        .then([](const QSqlQuery &) {})
        .onFailed([this](const AppException &e) {
            logFailure("ShiftModel::removeOldEntity::<lambda_2>::operator ()", "remove", e);
        });
}

VoidFuture ShiftModel::insert(const Shift &shift)
{
    return insert(QList<Shift>{shift});
}

VoidFuture ShiftModel::insert(const QList<Shift> &shiftList)
{
    return EntityRepo::insert(shiftList)
        .then([this, shiftList] { placeStored(shiftList); })
        .onFailed([this](const AppException &e) {
            logFailure("ShiftModel::insert::<lambda_2>::operator ()", "save", e);
            e.raise();
        });
}

void ShiftModel::placeStored(const QList<Shift> &shifts)
{
    if (QThread::currentThread() == thread()) {
        place(shifts);
        return;
    }
    QMetaObject::invokeMethod(this, [this, shifts] { place(shifts); }, Qt::QueuedConnection);
}

void ShiftModel::place(const QList<Shift> &shifts)
{
    beginResetModel();
    {
        const QMutexLocker lock(&m_lock);
        for (const Shift &shift : shifts) {
            bool found = false;
            for (Shift &held : m_shifts) {
                if (held.uuidValue() == shift.uuidValue()) {
                    held = shift;
                    found = true;
                }
            }
            if (!found)
                m_shifts.prepend(shift);
        }
    }
    endResetModel();
}

void ShiftModel::setShifts(QList<Shift> shifts)
{
    beginResetModel();
    {
        const QMutexLocker lock(&m_lock);
        m_shifts = std::move(shifts);
    }
    endResetModel();
}
