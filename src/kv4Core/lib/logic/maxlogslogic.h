#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class MaxLog;

// Read questions about the age-check log. A failing statement leaves its
// DBException in the future.
class MaxLogsLogic
{
public:
    MaxLogsLogic() = default;

    // The checks of the order that confirmed the customer's age, in the order
    // the database returns them.
    QFuture<QList<MaxLog>> orderMaxLogs(const QString &orderUuid) const;
};
