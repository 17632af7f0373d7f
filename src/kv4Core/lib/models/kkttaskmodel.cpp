#include "kkttaskmodel.h"

#include "logic/querypattern.h"

namespace {

enum KktTaskRole {
    KktTaskUuidRole = 257,
    KktTaskKktUuidRole,
    KktTaskKktNameRole,
    KktTaskTaskNameRole,
    KktTaskJsonTaskRole,
    KktTaskJsonAnswerRole,
    KktTaskIsCompletedRole,
    KktTaskErrorCodeRole,
    KktTaskErrorMessageRole,
    KktTaskCompletedAtRole,
    KktTaskCreatedByRole,
    KktTaskCreatedAtRole,
    KktTaskUpdatedAtRole,
};

const char *const KktTaskSelectSql = "SELECT * FROM kkt_task_raw ORDER BY updated_at DESC;";

} // namespace

KktTaskModel::KktTaskModel(QObject *parent) : EntityListModel(parent) {}

KktTaskModel::~KktTaskModel() = default;

QHash<int, QByteArray> KktTaskModel::roleNames() const
{
    return {{KktTaskUuidRole, "uuid"},
            {KktTaskKktUuidRole, "kktUuid"},
            {KktTaskKktNameRole, "kktName"},
            {KktTaskTaskNameRole, "taskName"},
            {KktTaskJsonTaskRole, "jsonTask"},
            {KktTaskJsonAnswerRole, "jsonAnswer"},
            {KktTaskIsCompletedRole, "isCompleted"},
            {KktTaskErrorCodeRole, "errorCode"},
            {KktTaskErrorMessageRole, "errorMessage"},
            {KktTaskCompletedAtRole, "completedAt"},
            {KktTaskCreatedByRole, "createdBy"},
            {KktTaskCreatedAtRole, "createdAt"},
            {KktTaskUpdatedAtRole, "updatedAt"}};
}

QVariant KktTaskModel::roleValue(const KktTaskRaw &task, int role) const
{
    switch (role) {
    case KktTaskUuidRole: return task.uuid;
    case KktTaskKktUuidRole: return task.kkt_uuid;
    case KktTaskKktNameRole: return task.kkt_name;
    case KktTaskTaskNameRole: return task.name;
    case KktTaskJsonTaskRole: return task.body;
    case KktTaskJsonAnswerRole: return task.answer;
    case KktTaskIsCompletedRole: return task.is_completed;
    case KktTaskErrorCodeRole: return task.error_code;
    case KktTaskErrorMessageRole: return task.error_message;
    case KktTaskCompletedAtRole: return qint64(task.completed_at);
    case KktTaskCreatedByRole: return task.created_by;
    case KktTaskCreatedAtRole: return qint64(task.created_at);
    case KktTaskUpdatedAtRole: return qint64(task.updated_at);
    default: return {};
    }
}

KktTaskRaw KktTaskModel::kktTaskRawByUuid(const QString &uuid) const
{
    return firstRow([&uuid](const KktTaskRaw &task) { return task.uuid == uuid; });
}

VoidFuture KktTaskModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<KktTaskRaw>(QString::fromLatin1(KktTaskSelectSql), {}); },
                      "KktTaskModel::update::<lambda_2>::operator ()");
}

VoidFuture KktTaskModel::removeOldEntity(int day)
{
    return purgeOlderThan("kkt_task_raw", "updated_at", day, "KktTaskModel::removeOldEntity::<lambda_2>::operator ()");
}
