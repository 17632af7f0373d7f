#include "chzlogmodel.h"

#include "repos/entityrepo.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"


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

VoidFuture ChzLogModel::update(QString)
{
    layOverStored([](QList<ChzLog> &) {});
    return QtFuture::makeReadyFuture();
}

VoidFuture ChzLogModel::removeOldEntity(int day)
{
    return purgeOlderThan("chz_logs", "req_timestamp", day, "ChzLogModel::removeOldEntity::<lambda_2>::operator ()");
}

VoidFuture ChzLogModel::insert(const ChzLog &log)
{
    // Not logged here: a failed write reaches the caller in the future.
    return storeThen([log] { return EntityRepo::insert(log); }, [](QList<ChzLog> &) {}, nullptr);
}
