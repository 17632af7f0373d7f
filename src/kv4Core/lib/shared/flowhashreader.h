#pragma once

#include "shared/flowcommandhash.h"

#include <QFuture>
#include <QList>

struct BoundSql;

// Reads back the command journal: the rows of the commands a flow ran for one
// entity, in the order they were recorded. A failed read is logged and its
// DBException stays in the future, so it is never mistaken for an empty journal.
class FlowHashReader
{
public:
    FlowHashReader() = delete;

    static QFuture<QList<FlowCommandHash>> selectAll(const QString &flowName, const QString &entityUuid);
    // Only the rows whose last run did not finish (never run, failed or refused).
    static QFuture<QList<FlowCommandHash>> selectUnfinished(const QString &flowName, const QString &entityUuid);

private:
    static QFuture<QList<FlowCommandHash>> select(const BoundSql &condition);
};
