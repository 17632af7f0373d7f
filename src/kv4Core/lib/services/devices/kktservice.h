#pragma once

#include "entities/kkttask.h"
#include "kktabstractservice.h"

#include <QList>
#include <QSet>

namespace Kkt {

// Fiscal-register tasks are not processed in this edition: assigned tasks are dropped.
class Service : public AbstractService
{
    Q_OBJECT
public:
    explicit Service(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override {}
    void stop() override {}
    void onTasksAssigned(QList<KktTask> tasks) { Q_UNUSED(tasks) }
    void setOnlineTerminals(QSet<int> terminalUserIds) { Q_UNUSED(terminalUserIds) }
};

} // namespace Kkt
