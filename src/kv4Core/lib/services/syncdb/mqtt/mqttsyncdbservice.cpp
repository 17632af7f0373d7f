#include "mqttsyncdbservice.h"

#include "appcore/appenv.h"
#include "services/syncdb/localdevice.h"
#include "services/syncdb/mqtt/mqttseal.h"
#include "services/syncdb/shared/pointsecret.h"
#include "services/syncdb/shared/pointterminals.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/websocket/peerelection.h"
#include "shared/dbpaths.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSqlDatabase>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

// Data messages remembered against redelivery.
constexpr qsizetype SeenMessages = 1024;
// Senders whose heartbeat is remembered; beyond it the first heard are forgotten.
constexpr qsizetype MaxAnnouncedSenders = 256;
// The longest a refused login pushes the next attempt back.
constexpr qint64 MaxBackoffMs = 10 * 60 * 1000;
// How much of an outside text a log line quotes.
constexpr qsizetype LoggedTextChars = 64;
// An unsealed message up to this size (a heartbeat) is read for its sender
// when a secret is set, so that staff learn which terminal runs without it;
// a larger one costs no more than its size check.
constexpr qsizetype ReadUnsealedBytes = 4096;

QString cut(const QString &text)
{
    return text.left(LoggedTextChars);
}

// A point's terminal's message that cannot be taken: counted by cause with
// the other refusals of what the point's terminals send (one line a cause and minute).
void logSkipped(const QString &topic, const char *why, const QString &detail = QString())
{
    RefusalTally::memberMessages().count(QString::fromLatin1(why), cut(topic + QLatin1Char(' ') + detail));
}

// What a refused message tells staff of its sender; nothing for a replay
// (no peer's fault) or a counter this terminal could not record (logged).
std::optional<PeerSyncHealth::Cause> unheardFor(MqttMessageProof::Verdict verdict)
{
    switch (verdict) {
    case MqttMessageProof::Verdict::Unsigned:
        return PeerSyncHealth::Cause::NoSecretThere;
    case MqttMessageProof::Verdict::Unproven:
        return PeerSyncHealth::Cause::ProofRefused;
    case MqttMessageProof::Verdict::OutOfWindow:
        return PeerSyncHealth::Cause::ClockApart;
    case MqttMessageProof::Verdict::Valid:
    case MqttMessageProof::Verdict::Replayed:
    case MqttMessageProof::Verdict::Unrecorded:
    case MqttMessageProof::Verdict::BeforeStart:
        break;
    }
    return std::nullopt;
}

const QString PushedOff = QStringLiteral("pushed off the broker by a client with this terminal's id");
const QString CountersNotWritten = QStringLiteral("counters file not written");
const QString TwinAnnounced = QStringLiteral("another run with this terminal's id announced itself");

bool isRefusedLogin(MqttClient::ClientError error)
{
    return error == MqttClient::BadUsernameOrPassword || error == MqttClient::NotAuthorized;
}

} // namespace

MqttSyncDBService::MqttSyncDBService(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(env, parent), m_incoming(env, logic), m_proof(PointSecret::read())
{
    const QCoreApplication *app = QCoreApplication::instance();
    m_senderPrefix = (app ? app->property("SHORT_APP_NAME").toString() : QString()) + QLatin1Char('-');

    connect(&m_client, &MqttClient::stateChanged, this, &MqttSyncDBService::mqttStateChanged);
    connect(&m_client, &MqttClient::messageReceived, this, &MqttSyncDBService::messageReceived);
    connect(&m_client, &MqttClient::messageTooLarge, this,
            [this](const QString &topic) { refuse("payload too large", topic); });
    connect(&env->syncModel, &SyncModel::inserted, this, &MqttSyncDBService::publish);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &MqttSyncDBService::tryConnectMqtt);
    m_heartbeatTimer.setInterval(HeartbeatMs);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &MqttSyncDBService::heartbeatTimeout);
    m_outbox.setCapacity(MaxPendingRows);
    connect(&m_outbox, &SyncOutbox::due, this, &MqttSyncDBService::debouncePublish);
    m_incoming.announceThrough(this);
    takeUpCounters();
    connect(&env->mqttConfig, &PrivateEnvVariable::changed, this, &MqttSyncDBService::restart);
    // The terminal's configuration may arrive, or name another master, while the transport runs.
    connect(&env->terminalConfig, &PrivateEnvVariable::changed, this, &MqttSyncDBService::applyMasterRole);
}

// The updater, a member, waits for its passes when it goes.
MqttSyncDBService::~MqttSyncDBService()
{
    m_proof.settle();
}

void MqttSyncDBService::setPointSecret(const QByteArray &secret)
{
    m_proof = MqttMessageProof(secret);
    takeUpCounters();
}

void MqttSyncDBService::takeUpCounters()
{
    const QString path = counterFile();
    m_proof.reportFaultsTo([this](const QString &error) { m_faults.count(CountersNotWritten, cut(error)); });
    const MqttMessageProof::Kept kept = m_proof.keepIn(path, QDateTime::currentMSecsSinceEpoch());
    m_countersLost = m_proof.enabled() && kept != MqttMessageProof::Kept::Whole;
    if (m_countersLost)
        KV_LOG(LogCritical, "MqttSyncDBService::takeUpCounters",
               "[MQTT] op=counters status=lost file="
                   << (kept == MqttMessageProof::Kept::Missing ? "missing" : "damaged") << " path=" << path
                   << " msg=\"no message sealed before this start is taken\"");
}

QString MqttSyncDBService::counterFile()
{
    const QString database = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).databaseName();
    const QString folder = database.isEmpty() ? appDataDir() : QFileInfo(database).absolutePath();
    return QDir(folder).filePath(QStringLiteral("mqtt-counters"));
}

bool MqttSyncDBService::isConnected() const
{
    return m_client.state() == MqttClient::Connected;
}

QString MqttSyncDBService::senderId() const
{
    return m_senderPrefix + env->uuid.get();
}

qsizetype MqttSyncDBService::pendingCount()
{
    return m_outbox.waiting();
}

bool MqttSyncDBService::enabled() const
{
    return env->mqttConfig.get().enabled;
}

bool MqttSyncDBService::isMaster() const
{
    return PeerElection::configuredMaster(env->terminalConfig.get());
}

void MqttSyncDBService::applyMasterRole()
{
    // Only the master hands the rows it applied from its peers on for the back office.
    if (isMaster())
        m_incoming.setJournal([this](const QJsonObject &applied) {
            emit needBackSync(applied);
            return QtFuture::makeReadyFuture();
        });
    else
        m_incoming.setJournal({});
}

void MqttSyncDBService::run()
{
    applyMasterRole();
    if (!enabled() || !PointSecret::usable(m_proof.secret(), "MqttSyncDBService::run")) {
        stop();
        return;
    }
    m_running = true;
    // Told once, as the transport first runs: the signal has its listener by then.
    if (std::exchange(m_countersLost, false))
        Q_EMIT peerUnheard(PeerSyncHealth::Cause::CountersLost, QString());
    if (isConnected())
        return;
    // An attempt under way (a broker that never answers) gives way to the settings as they are now.
    if (m_client.state() == MqttClient::Connecting)
        m_client.disconnectFromHost();
    applySettings();
    m_client.connectToHost();
}

void MqttSyncDBService::applySettings()
{
    const MqttConfig config = env->mqttConfig.get();
    m_client.setHostname(config.host);
    m_client.setPort(quint16(config.port));
    m_client.setUsername(config.login);
    m_client.setPassword(config.password);
    m_client.setTls(config.tls, config.ca_file);
    // A session of its own at the broker: what arrives while this terminal
    // is briefly away waits there for it. Without a terminal id two terminals
    // would share one name and push each other out: then the broker names it.
    // With a secret the name at the broker is derived from it: a broker login
    // without the secret can neither take this session over nor read it.
    const QString clientId = m_proof.enabled() ? m_senderPrefix + MqttSeal::clientId(m_proof.secret(), senderId())
                                               : senderId();
    m_client.setClientId(env->uuid.get().isEmpty() ? QString() : clientId);
    const QString presenceTopic = env->uuid.get().isEmpty()
                                      ? QString()
                                      : MqttPresence::topicFor(env->domain.get(), env->pointConfig.get().id, clientId);
    if (presenceTopic != std::exchange(m_presenceTopic, presenceTopic))
        m_presence.forget();
    m_client.setCleanSession(false);
    m_client.setSessionExpiry(SessionExpirySeconds);
    m_client.setMaximumPacketSize(MaxPacketBytes);
    m_baseTopic = env->domain.get() + QStringLiteral("/point/") + QString::number(env->pointConfig.get().id);
    m_topicFilter = m_baseTopic + QStringLiteral("/#");
}

void MqttSyncDBService::stop()
{
    m_running = false;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_outbox.disarm();
    m_client.disconnectFromHost();
    m_proof.settle();
}

void MqttSyncDBService::restart()
{
    m_refusedLogins = 0;
    if (enabled())
        run();
    else
        stop();
}

void MqttSyncDBService::tryConnectMqtt()
{
    if (!enabled() || !m_running) {
        m_reconnectTimer.stop();
        return;
    }
    m_client.connectToHost();
}

void MqttSyncDBService::mqttStateChanged()
{
    const MqttClient::ClientState state = m_client.state();
    KV_LOG(LogDebug, "MqttSyncDBService::mqttStateChanged", "[MQTT] op=stateChanged state=" << state);
    if (state == MqttClient::Connected) {
        m_reconnectTimer.stop();
        m_refusedLogins = 0;
        m_loggedError = MqttClient::NoError;
        m_heartbeatTimer.start();
        // A broker that speaks MQTT 5 again ends the notice of the missing size bound.
        if (m_client.speaksVersion5())
            Q_EMIT peerHeard(brokerAddress());
        for (const QString &filter : {m_topicFilter, m_presenceTopic}) {
            if (!filter.isEmpty() && !m_client.subscribe(filter, m_qos))
                KV_LOG(LogWarning, "MqttSyncDBService::mqttStateChanged",
                       "[MQTT] op=subscribe status=error topic=" << filter);
        }
        // Announced at once: a peer takes data only from a terminal it has heard.
        heartbeatTimeout();
        // After the subscription: what the broker held there reaches this run before its own announcement.
        if (!m_presenceTopic.isEmpty())
            publishJson(m_presenceTopic, m_presence.announcement(senderId()), true);
        if (pendingCount() > 0)
            m_outbox.arm();
    } else if (state == MqttClient::Disconnected) {
        m_client.disconnectFromHost();
        m_heartbeatTimer.stop();
        const MqttClient::ClientError error = m_client.error();
        if (error == MqttClient::TakenOver)
            pushedOff();
        else if (error != MqttClient::NoError && error != m_loggedError) {
            m_loggedError = error;
            KV_LOG(LogWarning, "MqttSyncDBService::mqttStateChanged",
                   "[MQTT] op=connect status=error host=" << m_client.hostname() << " port=" << m_client.port()
                                                          << " error=" << error << " msg=" << m_client.errorText());
        }
        if (isRefusedLogin(error))
            ++m_refusedLogins;
        if (enabled() && m_running)
            m_reconnectTimer.start(reconnectInterval());
    }
    emit connectedChanged();
}

int MqttSyncDBService::reconnectInterval() const
{
    const qint64 base = std::max(1, env->mqttConfig.get().offline_check_timeout);
    if (m_refusedLogins == 0)
        return int(base);
    const qint64 backedOff = base << std::min(m_refusedLogins, 10);
    return int(std::clamp<qint64>(backedOff, base, std::max(base, MaxBackoffMs)));
}

void MqttSyncDBService::pushedOff()
{
    m_faults.count(PushedOff, senderId());
    Q_EMIT peerUnheard(PeerSyncHealth::Cause::TerminalIdTwice, senderId());
}

qint64 MqttSyncDBService::pushOffs() const
{
    return m_faults.counted(PushedOff);
}

qint64 MqttSyncDBService::twinsHeard() const
{
    return m_faults.counted(TwinAnnounced);
}

void MqttSyncDBService::presenceHeard(const QByteArray &payload)
{
    const std::optional<QJsonObject> announcement = readAnnouncement(payload);
    if (!announcement || m_presence.hear(*announcement) != MqttPresence::Heard::Twin)
        return;
    m_faults.count(TwinAnnounced, senderId());
    Q_EMIT peerUnheard(PeerSyncHealth::Cause::TerminalIdTwice, senderId());
}

std::optional<QJsonObject> MqttSyncDBService::readAnnouncement(const QByteArray &payload) const
{
    if (!m_proof.enabled()) {
        const QJsonObject plain = QJsonDocument::fromJson(payload).object();
        return plain.isEmpty() ? std::nullopt : std::optional<QJsonObject>(plain);
    }
    QJsonObject opened;
    if (m_proof.unseal(m_presenceTopic, payload, &opened) != MqttMessageProof::Verdict::Valid)
        return std::nullopt;
    // An announcement a broker login kept and sends again long after is no live terminal.
    if (!MqttMessageProof::inWindow(opened, QDateTime::currentMSecsSinceEpoch()))
        return std::nullopt;
    return opened;
}

QString MqttSyncDBService::brokerAddress() const
{
    return m_client.hostname() + QLatin1Char(':') + QString::number(m_client.port());
}

void MqttSyncDBService::heartbeatTimeout()
{
    if (!isConnected())
        return;
    // Told again at every heartbeat: the notice lasts while the fall-back does.
    if (!m_client.speaksVersion5())
        Q_EMIT peerUnheard(PeerSyncHealth::Cause::SizeBoundOff, brokerAddress());
    const TermianlConfig terminal = env->terminalConfig.get();
    publishJson(m_baseTopic + QStringLiteral("/heartbeat"), {
                                                                {QStringLiteral("from"), senderId()},
                                                                {QStringLiteral("type"), QStringLiteral("terminal")},
                                                                {QStringLiteral("uuid"), env->uuid.get()},
                                                                {QStringLiteral("name"), terminal.name},
                                                                {QStringLiteral("terminal_user_id"), terminal.user_id},
                                                                {QStringLiteral("is_master"), isMaster()},
                                                            });
}

void MqttSyncDBService::publish(QList<Sync> syncs)
{
    if (!enabled() || !m_running || !sendEnabled)
        return;
    m_outbox.add(syncs, isConnected());
}

void MqttSyncDBService::manualPublish(QList<Sync> syncList)
{
    if (syncList.isEmpty())
        return;
    m_outbox.replace(syncList);
}

void MqttSyncDBService::forceSync()
{
    debouncePublish();
}

void MqttSyncDBService::debouncePublish()
{
    m_outbox.disarm();
    // Without the broker the rows wait for the reconnection.
    if (!isConnected())
        return;
    const QList<Sync> rows = m_outbox.take();
    const QJsonObject message{{QStringLiteral("content"), contentOf(rows)}, {QStringLiteral("from"), senderId()}};
    const QByteArray payload = payloadOf(m_baseTopic, message);
    if (!payload.isEmpty() && m_client.publish(m_baseTopic, payload, m_qos, false) >= 0)
        return;
    KV_LOG(LogWarning, "MqttSyncDBService::debouncePublish",
           "[MQTT] op=publish status=error topic=" << m_baseTopic << " rows=" << rows.size());
    m_outbox.putBack(rows);
}

QJsonObject MqttSyncDBService::contentOf(const QList<Sync> &rows)
{
    struct Entity
    {
        QString table;
        QJsonObject body;
    };
    QHash<QString, qsizetype> index;
    QList<Entity> entities;
    for (const Sync &row : rows) {
        const auto found = index.constFind(row.entity_uuid);
        if (found == index.constEnd()) {
            index.insert(row.entity_uuid, entities.size());
            entities.append({row.name, row.body});
            continue;
        }
        Entity &entity = entities[found.value()];
        entity.table = row.name;
        for (auto it = row.body.constBegin(); it != row.body.constEnd(); ++it)
            entity.body.insert(it.key(), it.value());
    }
    QHash<QString, QJsonArray> byTable;
    QStringList tables;
    for (const Entity &entity : std::as_const(entities)) {
        if (!byTable.contains(entity.table))
            tables << entity.table;
        byTable[entity.table].append(entity.body);
    }
    QJsonObject content;
    for (const QString &table : std::as_const(tables))
        content.insert(table, byTable.value(table));
    return content;
}

void MqttSyncDBService::publishJson(const QString &topic, const QJsonObject &message, bool retain)
{
    const QByteArray payload = payloadOf(topic, message);
    if (payload.isEmpty() || m_client.publish(topic, payload, m_qos, retain) < 0)
        KV_LOG(LogWarning, "MqttSyncDBService::publish", "[MQTT] op=publish status=error topic=" << topic);
}

QByteArray MqttSyncDBService::payloadOf(const QString &topic, const QJsonObject &message)
{
    if (!m_proof.enabled())
        return QJsonDocument(message).toJson(QJsonDocument::Compact);
    const QByteArray sealed = m_proof.seal(topic, message, QDateTime::currentMSecsSinceEpoch());
    if (sealed.isEmpty())
        KV_LOG(LogCritical, "MqttSyncDBService::payloadOf", "[MQTT] op=seal status=error topic=" << topic);
    return sealed;
}

QString MqttSyncDBService::brokerName() const
{
    return tr("на брокере %1").arg(m_client.hostname());
}

QString MqttSyncDBService::shownName(const QString &from) const
{
    return m_announced.contains(from) ? from : brokerName();
}

std::optional<QJsonObject> MqttSyncDBService::readPlain(const QString &topic, const QByteArray &payload)
{
    // Sealed by a terminal with a secret: nothing of it can be read here.
    if (MqttSeal::isSealed(payload)) {
        refuse("sealed with a point secret this terminal lacks", topic);
        Q_EMIT peerUnheard(PeerSyncHealth::Cause::NoSecretHere, brokerName());
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    const QJsonObject message = document.object();
    const QString from = message.value(QStringLiteral("from")).toString();
    // The broker hands this terminal its own messages too.
    if (from == senderId() || topic == m_baseTopic + QStringLiteral("/confirm"))
        return std::nullopt;
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        refuse("not a JSON object", topic);
        return std::nullopt;
    }
    // Signed by a terminal of an earlier version that has a secret: read as before.
    if (message.contains(QStringLiteral("auth")) && !from.isEmpty())
        Q_EMIT peerUnheard(PeerSyncHealth::Cause::NoSecretHere, shownName(from));
    return message;
}

std::optional<QJsonObject> MqttSyncDBService::readSealed(const QString &topic, const QByteArray &payload)
{
    QJsonObject message;
    MqttMessageProof::Verdict verdict = m_proof.unseal(topic, payload, &message);
    QString from = message.value(QStringLiteral("from")).toString();
    if (verdict == MqttMessageProof::Verdict::Unsigned && payload.size() <= ReadUnsealedBytes)
        from = QJsonDocument::fromJson(payload).object().value(QStringLiteral("from")).toString();
    // The broker hands this terminal its own messages too.
    if (verdict == MqttMessageProof::Verdict::Valid && from == senderId())
        return std::nullopt;
    if (verdict == MqttMessageProof::Verdict::Valid)
        verdict = m_proof.check(message, QDateTime::currentMSecsSinceEpoch());
    if (verdict != MqttMessageProof::Verdict::Valid) {
        refuse(MqttMessageProof::reason(verdict), topic, from);
        const std::optional<PeerSyncHealth::Cause> cause = unheardFor(verdict);
        // A message that does not open names nobody, and an unsealed one anybody it likes.
        const QString peer = verdict == MqttMessageProof::Verdict::OutOfWindow ? from : shownName(from);
        if (cause && !peer.isEmpty())
            Q_EMIT peerUnheard(*cause, peer);
        return std::nullopt;
    }
    Q_EMIT peerHeard(from);
    // Nothing is taken, not even a confirmation, that the secret does not seal.
    if (topic == m_baseTopic + QStringLiteral("/confirm"))
        return std::nullopt;
    return message;
}

void MqttSyncDBService::messageReceived(const QByteArray &payload, const QString &topic)
{
    if (payload.size() > MaxPayloadBytes) {
        refuse("payload too large", topic);
        return;
    }
    if (topic == m_presenceTopic) {
        presenceHeard(payload);
        return;
    }
    const std::optional<QJsonObject> read = m_proof.enabled() ? readSealed(topic, payload) : readPlain(topic, payload);
    if (!read)
        return;
    const QJsonObject &message = *read;
    const QJsonValue from = message.value(QStringLiteral("from"));
    if (!from.isString() || from.toString().isEmpty()) {
        refuse("no sender", topic);
        return;
    }
    if (topic == m_baseTopic + QStringLiteral("/heartbeat")) {
        const QJsonValue uuid = message.value(QStringLiteral("uuid"));
        if (!uuid.isString() || uuid.toString().isEmpty()) {
            refuse("heartbeat without uuid", topic, from.toString());
            return;
        }
        const LocalDevice device = LocalDevice::fromJson(message);
        noteHeartbeat(from.toString(), device.real_terminal_user_id);
        emit heartbitDevice(device);
        return;
    }
    if (!admitsSender(from.toString())) {
        refuse("sender is not a terminal of the point", topic, from.toString());
        return;
    }
    handleData(message, payload);
}

void MqttSyncDBService::refuse(const char *cause, const QString &topic, const QString &from)
{
    m_refusals.count(QString::fromLatin1(cause), cut(from.isEmpty() ? topic : from));
}

bool MqttSyncDBService::admitsSender(const QString &from) const
{
    const auto announced = m_announced.constFind(from);
    const std::optional<int> terminalUserId =
        announced != m_announced.constEnd() ? std::optional<int>(*announced) : std::nullopt;
    // A sender never heard of is no terminal of the point; a client has no name here.
    return PointTerminals::admits(env->pointTerminalConfig.get(), terminalUserId, QString());
}

void MqttSyncDBService::noteHeartbeat(const QString &from, int terminalUserId)
{
    if (!m_announced.contains(from)) {
        m_announcedOrder.enqueue(from);
        if (m_announcedOrder.size() > MaxAnnouncedSenders)
            m_announced.remove(m_announcedOrder.dequeue());
    }
    m_announced.insert(from, terminalUserId);
}

void MqttSyncDBService::handleData(const QJsonObject &message, const QByteArray &payload)
{
    const QString messageUuid = message.value(QStringLiteral("message_uuid")).toString();
    const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    if (seenBefore(payload)) {
        logSkipped(message.value(QStringLiteral("from")).toString(), "delivered again");
        if (!m_storing.contains(digest))
            confirm(messageUuid);
        return;
    }
    const QJsonObject content = usableContent(message.value(QStringLiteral("content")));
    if (content.isEmpty()) {
        confirm(messageUuid);
        return;
    }
    // Confirmed once stored; a failed pass is not confirmed, and the message,
    // forgotten, is applied when it comes again.
    m_storing.insert(digest);
    FutureRelay::on(this, m_incoming.take(content), [this, messageUuid, digest, message](QFuture<void> stored) {
        return stored
            .then([this, messageUuid, digest] {
                m_storing.remove(digest);
                confirm(messageUuid);
            })
            .onFailed([this, digest, message] { forgetPass(digest, message); })
            .onCanceled([self = QPointer<MqttSyncDBService>(this), digest, message] {
                // Also run when this service is gone: the guard says so.
                if (self)
                    self->forgetPass(digest, message);
            });
    });
}

// A pass that did not store its message forgets it, so that the message is
// applied when it is delivered again.
void MqttSyncDBService::forgetPass(const QByteArray &digest, const QJsonObject &message)
{
    m_storing.remove(digest);
    m_seen.remove(digest);
    m_proof.forget(message);
}

void MqttSyncDBService::confirm(const QString &messageUuid)
{
    if (!isMaster())
        return;
    QJsonObject confirmation{{QStringLiteral("message_uuid"), messageUuid}};
    // A sealed confirmation names its sender: its counter is checked against that sender.
    if (m_proof.enabled())
        confirmation.insert(QStringLiteral("from"), senderId());
    publishJson(m_baseTopic + QStringLiteral("/confirm"), confirmation);
}

bool MqttSyncDBService::seenBefore(const QByteArray &payload)
{
    const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    if (m_seen.contains(digest))
        return true;
    m_seen.insert(digest);
    m_seenOrder.enqueue(digest);
    if (m_seenOrder.size() > SeenMessages)
        m_seen.remove(m_seenOrder.dequeue());
    return false;
}

QJsonObject MqttSyncDBService::usableContent(const QJsonValue &content)
{
    if (!content.isObject()) {
        if (!content.isUndefined())
            logSkipped(QStringLiteral("content"), "content is not an object");
        return {};
    }
    const QJsonObject tables = content.toObject();
    QJsonObject usable;
    for (auto it = tables.constBegin(); it != tables.constEnd(); ++it) {
        if (!SyncTables::carriedInChangeSets(it.key())) {
            logSkipped(QStringLiteral("content"), "unknown table", it.key());
            continue;
        }
        if (!it.value().isArray()) {
            logSkipped(QStringLiteral("content"), "rows are not an array", it.key());
            continue;
        }
        usable.insert(it.key(), it.value());
    }
    return usable;
}
