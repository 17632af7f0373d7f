#pragma once

#include "entities/printertask.h"
#include "iprintservice.h"
#include "shared/voidfuture.h"

#include <QJSValue>
#include <QList>
#include <QSet>

namespace Printing {

// Printing is not part of this edition: assigned tasks are dropped, callbacks
// are not called, a slip print finishes at once.
class PrintService : public IPrintService
{
    Q_OBJECT
public:
    explicit PrintService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override {}
    void stop() override {}
    void setOnlineTerminals(QSet<int> terminalUserIds) { Q_UNUSED(terminalUserIds) }
    void onTasksAssigned(QList<PrinterTask> tasks) { Q_UNUSED(tasks) }
    void runAction(QString uuid, QString type, QJSValue cb) { Q_UNUSED(uuid) Q_UNUSED(type) Q_UNUSED(cb) }
    void repeatTask(QString uuid, QJSValue cb) { Q_UNUSED(uuid) Q_UNUSED(cb) }
    void repeatAllTasks(QJSValue cb) { Q_UNUSED(cb) }
    VoidFuture printAcquiringSlip(QString escapedText)
    {
        Q_UNUSED(escapedText)
        return QtFuture::makeReadyFuture();
    }
};

} // namespace Printing
