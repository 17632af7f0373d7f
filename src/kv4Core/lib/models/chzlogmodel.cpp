#include "chzlogmodel.h"

#include "repos/entityrepo.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QThread>

namespace {

enum ChzLogRole { ChzLogReqIdRole = 257, ChzLogReqTimestampRole, ChzLogCodeRole, ChzLogIsSyncRole };

} // namespace

ChzLogModel::ChzLogModel(QObject *parent) : EntityListModel(parent) {}

ChzLogModel::~ChzLogModel() = default;

QHash<int, QByteArray> ChzLogModel::roleNames() const
{
    return {{ChzLogReqIdRole, "reqIdRole"},
            {ChzLogReqTimestampRole, "reqTimestampRole"},
            {ChzLogCodeRole, "codeRole"},
            {ChzLogIsSyncRole, "isSyncRole"}};
}

QVariant ChzLogModel::roleValue(const ChzLog &log, int role) const
{
    switch (role) {
    case ChzLogReqIdRole: return log.req_id;
    case ChzLogReqTimestampRole: return log.req_timestamp;
    case ChzLogCodeRole: return log.code;
    case ChzLogIsSyncRole: return log.is_sync;
    default: return {};
    }
}

void ChzLogModel::announceReset()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &ChzLogModel::announceReset, Qt::QueuedConnection);
        return;
    }
    changeRows([](QList<ChzLog> &) {});
}

VoidFuture ChzLogModel::update(QString)
{
    announceReset();
    return QtFuture::makeReadyFuture();
}

VoidFuture ChzLogModel::removeOldEntity(int day)
{
    return purgeOlderThan("chz_logs", "req_timestamp", day, "ChzLogModel::removeOldEntity::<lambda_2>::operator ()");
}

VoidFuture ChzLogModel::insert(const ChzLog &log)
{
    return AsyncSQLQuery::startThen([log] { return EntityRepo::insert(log); },
                                    [this](VoidFuture stored) { return stored.then([this] { announceReset(); }); });
}
