#include "entitymodel.h"

#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/logmessage.h"

#include <QScopedValueRollback>

EntityModel::EntityModel(QObject *parent) : QAbstractListModel(parent) {}

EntityModel::~EntityModel() = default;

VoidFuture EntityModel::absorbFailure(VoidFuture work, const char *function, const char *op)
{
    // No context object: the handler runs where the failure arrives, so a
    // caller waiting on a pool thread never needs the model's thread; it holds
    // the tag, not the model, which may be gone by then.
    return work.onFailed(
        [tag = tag(), function, op](const AppException &e) { logFailureTagged(tag, function, op, e); });
}

VoidFuture EntityModel::failLogged(VoidFuture work, const char *function, const char *op) const
{
    return work.onFailed([tag = tag(), function, op](const AppException &e) {
        logFailureTagged(tag, function, op, e);
        e.raise();
    });
}

namespace {
thread_local bool t_reportPurgeFailure = false;
}

VoidFuture EntityModel::removeOldEntityReported(int day)
{
    const QScopedValueRollback<bool> reported(t_reportPurgeFailure, true);
    return removeOldEntity(day);
}

bool EntityModel::reportsPurgeFailure()
{
    return t_reportPurgeFailure;
}

VoidFuture EntityModel::purgeOutcome(VoidFuture work, const char *function)
{
    if (!reportsPurgeFailure())
        return absorbFailure(work, function, "remove");
    return failLogged(work, function, "remove");
}

bool EntityModel::acceptsAge(int day, const char *function) const
{
    if (day > 0)
        return true;
    KV_LOG(LogWarning, function, "[MODEL][" << tag().constData() << "] op=remove status=refused day=" << day);
    return false;
}

VoidFuture EntityModel::purge(const QString &sql, const char *function, const QVariantList &binds)
{
    return AsyncSQLQuery::runThen([sql, binds] { AsyncSQLQuery::execSync(sql, false, binds); },
                                  [this, function](VoidFuture purged) { return purgeOutcome(purged, function); });
}

VoidFuture EntityModel::purgeOlderThan(const char *table, const char *column, int day, const char *function)
{
    if (!acceptsAge(day, function))
        return QtFuture::makeReadyFuture();
    const QString sql = QStringLiteral(" DELETE FROM %1  WHERE (%2 < strftime('%s', 'now', ?))")
                            .arg(QLatin1String(table), QLatin1String(column));
    return purge(sql, function, {QStringLiteral("-%1 day").arg(day)});
}

QByteArray EntityModel::tag() const
{
    QByteArray tag(metaObject()->className());
    if (tag.endsWith("Model"))
        tag.chop(5);
    return tag.toUpper();
}

void EntityModel::logFailure(const char *function, const char *op, const AppException &e) const
{
    logFailureTagged(tag(), function, op, e);
}

void EntityModel::logFailureTagged(const QByteArray &tag, const char *function, const char *op, const AppException &e)
{
    KV_LOG(LogCritical, function,
           "[MODEL][" << tag.constData() << "] op=" << op << " status=error msg=" << e.text()
                      << " desc=" << e.description());
}
