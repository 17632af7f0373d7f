#pragma once

#include "entities/chzlog.h"
#include "models/entitylistmodel.h"

// The journal of marking-code check requests (table `chz_logs`). `insert`
// writes one request; `removeOldEntity` deletes requests by their time. The
// journal is written, never shown: the list stays empty, and `update` and
// each stored request only announce a reset.
class ChzLogModel : public EntityListModel<ChzLog>
{
    Q_OBJECT
public:
    explicit ChzLogModel(QObject *parent = nullptr);
    ~ChzLogModel() override;

    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    // Announces a reset on the model's thread; reads nothing.
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the requests older than `day` days (a day count below 1 is refused).
    VoidFuture removeOldEntity(int day = 0) override;
    // Stores the request and, once committed, announces a reset on the
    // model's thread (never on a model already destroyed). A req_id already
    // stored fails: the future carries the DBException and nothing is reset.
    VoidFuture insert(const ChzLog &log);

protected:
    QVariant roleValue(const ChzLog &log, int role) const override;
};
