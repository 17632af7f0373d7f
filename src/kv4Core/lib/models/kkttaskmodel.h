#pragma once

#include "entities/kkttaskraw.h"
#include "models/entitylistmodel.h"

// The raw fiscal-register tasks of table `kkt_task_raw`, most recently
// changed first, with a lookup by uuid. The retention pass deletes tasks by
// the age of their last change.
class KktTaskModel : public EntityListModel<KktTaskRaw>
{
    Q_OBJECT
public:
    explicit KktTaskModel(QObject *parent = nullptr);
    ~KktTaskModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first task with exactly that uuid; a default task when none has it.
    KktTaskRaw kktTaskRawByUuid(const QString &uuid) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the tasks last changed more than `day` days ago (a day count below 1 is refused).
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const KktTaskRaw &task, int role) const override;
};
