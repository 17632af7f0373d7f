#include "entitymodel.h"

#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/logmessage.h"

EntityModel::EntityModel(QObject *parent) : QAbstractListModel(parent) {}

EntityModel::~EntityModel() = default;

VoidFuture EntityModel::absorbFailure(VoidFuture work, const char *function, const char *op)
{
    // No context object: the handler runs where the failure arrives, so a
    // caller waiting on a pool thread never needs the model's thread.
    return work.onFailed([this, function, op](const AppException &e) { logFailure(function, op, e); });
}

VoidFuture EntityModel::purge(const QString &sql, const char *function, const QVariantList &binds)
{
    return absorbFailure(AsyncSQLQuery::exec(sql, binds).then([](const QSqlQuery &) {}), function, "remove");
}

void EntityModel::logFailure(const char *function, const char *op, const AppException &e) const
{
    QByteArray tag(metaObject()->className());
    if (tag.endsWith("Model"))
        tag.chop(5);
    tag = tag.toUpper();
    KV_LOG(LogCritical, function,
           "[MODEL][" << tag.constData() << "] op=" << op << " status=error msg=" << e.text()
                      << " desc=" << e.description());
}
