#include "printertaskmodel.h"

#include "logic/querypattern.h"

namespace {

enum PrinterTaskRole {
    PrinterTaskUuidRole = 257,
    PrinterTaskTaskNameRole,
    PrinterTaskJsonTaskRole,
    PrinterTaskPrinterNameRole,
    PrinterTaskStatusRole,
    PrinterTaskAttemptsRole,
    PrinterTaskTerminalUserIdRole,
    PrinterTaskIsCompletedRole,
    PrinterTaskErrorMessageRole,
    PrinterTaskCompletedAtRole,
    PrinterTaskCreatedByRole,
    PrinterTaskCreatedAtRole,
    PrinterTaskUpdatedAtRole,
};

const char *const PrinterTaskSelectSql = "SELECT * FROM printer_task ORDER BY updated_at DESC;";

} // namespace

PrinterTaskModel::PrinterTaskModel(QObject *parent) : EntityListModel(parent) {}

PrinterTaskModel::~PrinterTaskModel() = default;

QHash<int, QByteArray> PrinterTaskModel::roleNames() const
{
    return {{PrinterTaskUuidRole, "uuid"},
            {PrinterTaskTaskNameRole, "taskName"},
            {PrinterTaskJsonTaskRole, "jsonTask"},
            {PrinterTaskPrinterNameRole, "printerName"},
            {PrinterTaskStatusRole, "status"},
            {PrinterTaskAttemptsRole, "attempts"},
            {PrinterTaskTerminalUserIdRole, "terminalUserId"},
            {PrinterTaskIsCompletedRole, "isCompleted"},
            {PrinterTaskErrorMessageRole, "errorMessage"},
            {PrinterTaskCompletedAtRole, "completedAt"},
            {PrinterTaskCreatedByRole, "createdBy"},
            {PrinterTaskCreatedAtRole, "createdAt"},
            {PrinterTaskUpdatedAtRole, "updatedAt"}};
}

QVariant PrinterTaskModel::roleValue(const PrinterTask &task, int role) const
{
    switch (role) {
    case PrinterTaskUuidRole: return task.uuid;
    case PrinterTaskTaskNameRole: return task.name;
    case PrinterTaskJsonTaskRole: return task.body;
    case PrinterTaskPrinterNameRole: return task.printer_name;
    case PrinterTaskStatusRole: return task.status;
    case PrinterTaskAttemptsRole: return task.attempts;
    case PrinterTaskTerminalUserIdRole: return task.terminal_user_id;
    case PrinterTaskIsCompletedRole: return task.is_completed;
    case PrinterTaskErrorMessageRole: return task.error_message;
    case PrinterTaskCompletedAtRole: return qint64(task.completed_at);
    case PrinterTaskCreatedByRole: return task.created_by;
    case PrinterTaskCreatedAtRole: return qint64(task.created_at);
    case PrinterTaskUpdatedAtRole: return qint64(task.updated_at);
    default: return {};
    }
}

PrinterTask PrinterTaskModel::printerTaskByUuid(const QString &uuid) const
{
    return firstRow([&uuid](const PrinterTask &task) { return task.uuid == uuid; });
}

QList<PrinterTask> PrinterTaskModel::failedTasks() const
{
    return readRows([](const QList<PrinterTask> &rows) {
        QList<PrinterTask> failed;
        for (const PrinterTask &task : rows) {
            if (!task.is_completed && task.status != QLatin1String("new") &&
                task.status != QLatin1String("in_progress"))
                failed << task;
        }
        return failed;
    });
}

VoidFuture PrinterTaskModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<PrinterTask>(QString::fromLatin1(PrinterTaskSelectSql), {}); },
                      "PrinterTaskModel::update::<lambda_2>::operator ()");
}

VoidFuture PrinterTaskModel::removeOldEntity(int day)
{
    return purgeOlderThan("printer_task", "updated_at", day,
                          "PrinterTaskModel::removeOldEntity::<lambda_2>::operator ()");
}
