#include "envservice.h"

#include "appcore/appenv.h"
#include "repos/versionclock.h"
#include "services/env/commandlineoptions.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/criticalmessage.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>

#include <optional>

namespace {

using ConfigRow = std::pair<QString, QString>;

QJsonDocument parsed(const QString &value)
{
    return QJsonDocument::fromJson(value.toUtf8());
}

// Stores the record built from the row's JSON object; anything else gives the defaults.
template <typename Record>
bool applyObject(EnvVariable<Record> &variable, const QString &key, const QString &value)
{
    if (key != Record::configKey())
        return false;
    variable.set(Record(parsed(value).object()));
    return true;
}

template <typename Record>
bool applyArray(EnvVariable<Record> &variable, const QString &key, const QString &value)
{
    if (key != Record::configKey())
        return false;
    variable.set(Record(parsed(value).array()));
    return true;
}

// The row is read on the pool and set on the thread of `service`; nothing is
// set once `service` is gone, or once `generation` moved on while it was read.
// Like a list model's load, the refresh is numbered: it started when
// `variable` had seen `startedAt` changes, and a change stored since (a flow
// committed a newer shift or selection, or the selection was reset) makes
// what it read older than the value held: it is dropped and `table` read again.
// `held` turns what was read (nothing when no row was found) into the value
// to hold, or nothing to keep the value held. The future returned finishes
// on the thread of `service` once what was read is held or dropped.
template <typename Entity>
using HeldValue = std::optional<Entity> (*)(std::optional<Entity> read);

template <typename Entity>
std::optional<Entity> asRead(std::optional<Entity> read)
{
    return read;
}

// A selected order that is gone (its row deleted, or marked deleted here or by
// another terminal: the read finds no row) is no longer selected.
std::optional<Order> selectableOrder(std::optional<Order> read)
{
    return read ? read : std::optional<Order>(Order());
}

template <typename Entity>
QFuture<void> refreshFrom(ENVService *service, const quint64 &generation, quint64 startedAt, const QString &table,
                          const QString &sql, const QVariantList &binds, EnvVariable<Entity> &variable,
                          HeldValue<Entity> held = &asRead<Entity>)
{
    const quint64 startedIn = generation;
    return AsyncSQLQuery::readThen(
        sql, binds,
        [](QSqlQuery &query) {
            std::optional<Entity> entity;
            if (query.next())
                entity.emplace().fromSqlQuery(query);
            return entity;
        },
        [service, &variable, &generation, startedIn, startedAt, table, held](QFuture<std::optional<Entity>> read) {
            return FutureRelay::on(service, read, [service, &variable, &generation, startedIn, startedAt, table,
                                                   held](QFuture<std::optional<Entity>> got) {
                return got
                    .then([service, &variable, &generation, startedIn, startedAt, table,
                           held](std::optional<Entity> read) {
                        const std::optional<Entity> entity = held(std::move(read));
                        if (!entity || generation != startedIn)
                            return;
                        if (!variable.setIfUnchangedSince(startedAt, *entity))
                            service->updateEnvEntities(table);
                    })
                    .onFailed([](const AppException &e) {
                        KV_LOG(LogCritical, "ENVService::updateEnvEntities::<lambda_2>::operator ()",
                               "[ENV] op=updateEnvEntities status=error msg=" << e.text() << " desc=" << e.description());
                    });
            });
        });
}

} // namespace

ENVService::ENVService(AppEnv *env, QObject *parent) : IService(parent), env(env) {}

void ENVService::run()
{
    try {
        // The journal logs its own failures; its future always finishes normally.
        env->syncModel.update(QString()).waitForFinished();
        const QList<ConfigRow> rows =
            AsyncSQLQuery::read(QStringLiteral("SELECT * FROM config"), {},
                                [](QSqlQuery &query) {
                                    QList<ConfigRow> read;
                                    while (query.next())
                                        read.append({query.value(QStringLiteral("key")).toString(),
                                                     query.value(QStringLiteral("value")).toString()});
                                    return read;
                                })
                .result();
        for (const ConfigRow &row : rows)
            applyRow(row.first, row.second);
        if (firstRun) {
            applyCommandLine();
            firstRun = false;
        }
    } catch (const AppException &e) {
        KV_LOG(LogCritical, "ENVService::run",
               "[ENV] op=run status=error msg=" << e.text() << " desc=" << e.description());
        showCriticalMessage(
            QCoreApplication::translate("ENVService", "Ошибка"),
            QCoreApplication::translate(
                "ENVService", "Неудалось обратиться к базе данных. Возможно нужно запустить программу от имени Администратора"));
    }
}

void ENVService::applyRow(const QString &key, const QString &value)
{
    if (key == QLatin1String("domain")) {
        env->domain.set(value);
    } else if (key == QLatin1String("currency")) {
        env->currency.set(value);
    } else if (key == QLatin1String("last_update")) {
        env->lastUpdate.set(value.toLongLong());
    } else if (key == QLatin1String(VersionClock::KeptOffsetKey)) {
        VersionClock::restore(value.toLongLong());
    } else if (key == QLatin1String("markirovka-cdns")) {
        env->markingCdns.set(value);
    } else {
        applyObject(env->waiterConfig, key, value) || applyObject(env->pointConfig, key, value)
            || applyObject(env->terminalConfig, key, value) || applyObject(env->commonConfig, key, value)
            || applyObject(env->logConfig, key, value) || applyObject(env->syncConfig, key, value)
            || applyObject(env->mqttConfig, key, value) || applyObject(env->maxConfig, key, value)
            || applyObject(env->remoteControlConfig, key, value) || applyObject(env->localSyncConfig, key, value)
            || applyArray(env->deliveryConfig, key, value)
            || applyArray(env->pointTerminalConfig, key, value);
    }
}

void ENVService::applyCommandLine()
{
    const CommandLineOptions options =
        CommandLineOptions::parse(m_arguments.value_or(QCoreApplication::arguments()));
    if (options.useHttp)
        env->useHttps.set(false);
    if (options.ignoreSslError)
        env->ignoreSslError.set(true);
    if (options.host)
        env->host.set(*options.host);
    if (options.mqtt) {
        MqttConfig mqtt = env->mqttConfig.get();
        mqtt.enabled = true;
        mqtt.host = options.mqtt->host;
        mqtt.port = options.mqtt->port;
        mqtt.login = options.mqtt->login;
        mqtt.password = options.mqtt->password;
        env->mqttConfig.set(mqtt);
    }
    if (options.uuid)
        env->uuid.set(*options.uuid);
    if (env->uuid.get().isEmpty())
        env->uuid.set(QString::fromUtf8(QSysInfo::machineUniqueId()));
}

QFuture<void> ENVService::updateEnvEntities(QString table)
{
    if (table == QLatin1String("shift")) {
        return refreshFrom(this, m_generation, env->generalShift.versioned().second, table,
                           QStringLiteral("SELECT * FROM 'shift' WHERE type = ? ORDER BY created_at DESC LIMIT 1"),
                           {QStringLiteral("general")}, env->generalShift);
    }
    if (table == QLatin1String("order")) {
        EnvVariable<Order> &selection = env->selectedOrder.variable({});
        const auto [selected, version] = selection.versioned();
        const QString uuid = selected.uuidValue();
        if (!uuid.isEmpty())
            return refreshFrom(this, m_generation, version, table,
                               QStringLiteral("SELECT * FROM 'order' WHERE uuid = ? AND IFNULL(deleted_at, 0) = 0"),
                               {uuid}, selection, &selectableOrder);
    }
    return QtFuture::makeReadyFuture();
}

void ENVService::applySecretMenuSettings(QJsonObject args)
{
    if (args.contains(QLatin1String("ignoreSslError")))
        env->ignoreSslError.set(args.value(QLatin1String("ignoreSslError")).toBool());
    if (args.contains(QLatin1String("useHttps")))
        env->useHttps.set(args.value(QLatin1String("useHttps")).toBool());
    if (args.contains(QLatin1String("lvlPushLog"))) {
        LogConfig log = env->logConfig.get();
        log.push_lvl = args.value(QLatin1String("lvlPushLog")).toInt();
        env->logConfig.set(log);
    }
    if (args.contains(QLatin1String("useMockMode")))
        env->useMockMode.set(args.value(QLatin1String("useMockMode")).toBool());
}

void ENVService::resetLastUpdate()
{
    env->lastUpdate.set(0);
}
