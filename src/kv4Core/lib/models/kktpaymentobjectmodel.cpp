#include "kktpaymentobjectmodel.h"

#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QMap>

namespace {

enum KktPaymentObjectRole {
    KktPaymentObjectIdRole = 257,
    KktPaymentObjectSystemCodeRole,
    KktPaymentObjectSystemNameRole,
    KktPaymentObjectNameRole,
    KktPaymentObjectCreatedAtRole,
    KktPaymentObjectUpdatedAtRole,
};

const char *const KktPaymentObjectSelectSql = "SELECT * FROM kkt_payment_object;";

// The rows keyed by id, ascending; a later row of an id replaces an earlier one.
QList<KktPaymentObject> paymentObjectsByAscendingId(QSqlQuery &query)
{
    QMap<int, KktPaymentObject> objects;
    while (query.next()) {
        KktPaymentObject object;
        object.fromSqlQuery(query);
        objects.insert(object.id, object);
    }
    return objects.values();
}

} // namespace

KktPaymentObjectModel::KktPaymentObjectModel(QObject *parent) : EntityListModel(parent) {}

KktPaymentObjectModel::~KktPaymentObjectModel() = default;

QVariant KktPaymentObjectModel::roleValue(const KktPaymentObject &object, int role) const
{
    switch (role) {
    case KktPaymentObjectIdRole: return object.id;
    case KktPaymentObjectSystemCodeRole: return object.system_code;
    case KktPaymentObjectSystemNameRole: return object.system_name;
    case KktPaymentObjectNameRole: return object.name;
    case KktPaymentObjectCreatedAtRole: return qint64(object.created_at);
    case KktPaymentObjectUpdatedAtRole: return qint64(object.updated_at);
    default: return {};
    }
}

void KktPaymentObjectModel::indexRows(const QList<KktPaymentObject> &rows)
{
    m_rowById.clear();
    for (qsizetype row = 0; row < rows.size(); ++row)
        m_rowById.insert(rows.at(row).id, int(row));
}

KktPaymentObject KktPaymentObjectModel::kktPaymentObjectById(int id) const
{
    return readRows([this, id](const QList<KktPaymentObject> &rows) {
        const auto found = m_rowById.constFind(id);
        return found == m_rowById.cend() ? KktPaymentObject() : rows.at(*found);
    });
}

VoidFuture KktPaymentObjectModel::update(QString)
{
    return reloadFrom([] { return AsyncSQLQuery::read(QString::fromLatin1(KktPaymentObjectSelectSql), {}, paymentObjectsByAscendingId); },
                      "KktPaymentObjectModel::update::<lambda_2>::operator ()");
}

VoidFuture KktPaymentObjectModel::removeOldEntity(int)
{
    return QtFuture::makeReadyFuture();
}
