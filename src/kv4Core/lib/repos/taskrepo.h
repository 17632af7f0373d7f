#pragma once

#include "logic/querypattern.h"

#include <QFuture>
#include <QList>
#include <QString>

// The reads of device tasks (KktTask, PrinterTask) the system needs: the tasks
// of one terminal user in one status, oldest first, and one task by uuid.
class TaskRepo
{
public:
    TaskRepo() = delete;

    template <typename Task>
    static QFuture<QList<Task>> selectByStatus(int terminalUserId, const QString &status)
    {
        const QString sql = QStringLiteral(
            "SELECT * FROM %1 WHERE status = ? AND terminal_user_id = ? ORDER BY created_at ASC;");
        return QueryPattern::list<Task>(sql.arg(Task().tableName()), {status, terminalUserId});
    }

    // The stored task, or an empty (invalid) one.
    template <typename Task>
    static QFuture<Task> selectByUuid(const QString &uuid)
    {
        const QString sql = QStringLiteral("SELECT * FROM %1 WHERE uuid = ? LIMIT 1;");
        return QueryPattern::single<Task>(sql.arg(Task().tableName()), {uuid});
    }
};
