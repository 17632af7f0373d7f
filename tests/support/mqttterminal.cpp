/*
 * Builds a terminal's core over seeded orders and attaches the MQTT service to its environment and
 * logic, leaving the test to run it. Status changes go through the dispatcher, while the stored
 * values are read back by SQL, so a test compares what reached the database.
 */
#include "mqttterminal.h"

#include "appcore/appcore.h"
#include "entities/order.h"
#include "futurewait.h"
#include "mosquittofixture.h"
#include "repos/entityrepo.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QThreadPool>

namespace {

// One column of the order `uuid` in this process's point database.
QVariant storedValue(const QString &uuid, const char *column)
{
    // A column name cannot be bound, so it is spliced in from the callers' literals; the uuid is
    // bound.
    QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT %1 FROM `order` WHERE uuid = ?")
                                                  .arg(QLatin1String(column)),
                                              false, {uuid});
    // A missing order gives an invalid value, which the callers turn into an empty string or 0.
    return query.next() ? query.value(0) : QVariant();
}

QList<ConfigTable::Row> configRows(quint16 port, const QString &name, int userId)
{
    const QJsonObject terminal{{QStringLiteral("name"), name},
                               {QStringLiteral("user_id"), userId},
                               {QStringLiteral("is_master"), true}};
    return {{QStringLiteral("mqtt-config"), MosquittoFixture::configJsonFor(port, 200)},
            {QStringLiteral("terminal"), QString::fromUtf8(QJsonDocument(terminal).toJson(QJsonDocument::Compact))},
            {QStringLiteral("point"), QStringLiteral("{\"id\":5}")}};
}

} // namespace

MqttTerminal::MqttTerminal(quint16 port, const QString &id, int userId)
    : app(configRows(port, QStringLiteral("Упаковка ") + id, userId))
{
    app.env().domain.set(QStringLiteral("demo"));
    app.env().uuid.set(id);
    for (const QString uuid : {Packed, Answered}) {
        Order order;
        order.setUuid(uuid);
        // Fixed past times give every terminal equal rows to start from, and a change stamped by
        // today's clock is newer.
        order.setCreatedAt(1700000000);
        order.setUpdatedAt(1700000001);
        order.setStatus(QStringLiteral("created"));
        awaitFuture(EntityRepo::insertAsGiven(order));
    }
    service = std::make_unique<MqttSyncDBService>(&app.env(), app.core().logic());
    // With the service as context, the connection ends when the service does.
    QObject::connect(service.get(), &ILocalSyncDbService::needBackSync, service.get(), [this] { ++passes; });
}

MqttTerminal::~MqttTerminal()
{
    // The service points into `app`, so it goes first. Pool tasks are then waited for and their
    // queued events delivered while `app` still exists.
    service->stop();
    service.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

bool MqttTerminal::setStatus(const QString &uuid, const QString &status)
{
    // An empty failure text means the flow succeeded.
    return failureText(app.core().dispatch(QStringLiteral("order_status"),
                                           {{QStringLiteral("uuid"), uuid}, {QStringLiteral("statusName"), status}}))
        .isEmpty();
}

QString MqttTerminal::storedStatus(const QString &uuid)
{
    return storedValue(uuid, "status").toString();
}

qint64 MqttTerminal::storedUpdatedAt(const QString &uuid)
{
    return storedValue(uuid, "updated_at").toLongLong();
}
