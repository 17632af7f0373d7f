#pragma once

#include "entities/printertask.h"
#include "models/entitylistmodel.h"

// The print jobs of table `printer_task`, most recently changed first, with a
// lookup by uuid and the list of jobs that failed. The retention pass deletes
// jobs by the age of their last change.
class PrinterTaskModel : public EntityListModel<PrinterTask>
{
    Q_OBJECT
public:
    explicit PrinterTaskModel(QObject *parent = nullptr);
    ~PrinterTaskModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first job with exactly that uuid; a default job when none has it.
    PrinterTask printerTaskByUuid(const QString &uuid) const;
    // The jobs neither completed nor waiting ("new") nor running ("in_progress"), in list order.
    QList<PrinterTask> failedTasks() const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the jobs last changed more than `day` days ago (a day count below 1 is refused).
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const PrinterTask &task, int role) const override;
};
