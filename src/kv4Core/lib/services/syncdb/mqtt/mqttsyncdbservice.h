#pragma once

#include "entities/sync.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "services/syncdb/mqtt/mqttmessageproof.h"
#include "services/syncdb/mqtt/mqttpresence.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "services/syncdb/shared/refusaltally.h"
#include "services/syncdb/shared/syncoutbox.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

class AppEnv;
class LogicService;

// The peer synchronisation through an MQTT broker. Every terminal of the sales
// point is a client of the broker and talks on the topics of its point:
// "<domain>/point/<id>" carries the changed rows ({"content": {table: [rows]},
// "from": sender}), ".../confirm" the master's receipts ({"message_uuid"}),
// ".../heartbeat" each terminal's announcement every 5 s. Everything goes with
// QoS 1 and without retain.
//
// New journal rows are collected and published 1500 ms after the last batch of
// a burst, the rows of one entity merged into one body; they are never marked
// sent here (the back-office synchronisation sends them). Rows collected while
// the broker is out of reach wait and go after the reconnection. The client
// speaks MQTT 5 and keeps a session at the broker for SessionExpirySeconds, so
// the broker holds the messages of a terminal that is briefly away; it tells
// the broker its maximum packet size (MaxPacketBytes), so a larger message
// never reaches this process (a broker of MQTT 3.1.1 is told none: the client
// drops such a message uncopied, and staff see the bound is off). Settings
// changed while an attempt is under way replace it at once. Another terminal
// with this terminal's id is told to staff (PeerSyncHealth::Cause::
// TerminalIdTwice) and counted: when the broker names a push-off as a
// takeover, and whatever the broker says, when its run id is heard on this
// terminal's presence topic (MqttPresence). Received rows
// take the one path of incoming change sets (IncomingChanges); a master
// terminal also hands the rows applied on for the back office (`needBackSync`)
// and confirms each data message.
//
// Incoming messages are checked before anything is applied: a payload over
// MaxPayloadBytes, text that is no JSON object, a message without a sender, a
// "content" that is no object, a table outside the replicated tables or rows
// that are no array are logged and skipped, and the rest of the message is
// applied. A data message that arrives again (a redelivery after a lost
// acknowledgement) is applied once. When "point-terminal-config" lists the
// point's terminals, a data message is taken only from a sender whose
// heartbeat announced a terminal on that list (the rule the WebSocket
// transport applies, PointTerminals); any other is logged and neither applied,
// journalled nor confirmed. A heartbeat goes out at once on connection, so
// that peers know this terminal before its first data message.
//
// With a point secret ("[local_sync] secret", see PointSecret), every message
// this terminal publishes is sealed with a key derived from it
// (MqttMessageProof, MqttSeal): a broker login without the secret reads
// nothing of it, and a message that is not sealed, does not open, is
// replayed, or was sent outside the time window is logged and neither
// applied, confirmed nor journalled, whatever its topic: a sender's identity
// (and so the list above) then rests on the secret, not on its claim. The
// client id at the broker is then derived from the secret too, so that a
// broker login cannot take the session over. The counters taken are kept in
// counterFile(), written ahead (MqttMessageProof), so a message taken before a
// restart is refused after it; when that file is missing or damaged, no
// message whose time (the sender's clock) is before this start is taken, and
// staff are told once (PeerSyncHealth::Cause::CountersLost). A
// secret shorter than PointSecret::MinLength keeps the transport off. Without
// a secret the messages are plain JSON, as above, and a sealed one is refused.
class MqttSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
public:
    static constexpr int DebounceMs = SyncOutbox::QuietMs;
    static constexpr int HeartbeatMs = 5000;
    static constexpr qsizetype MaxPayloadBytes = 8 * 1024 * 1024;
    // The largest packet the broker may hand this terminal (a payload of
    // MaxPayloadBytes with its topic and properties): a larger one is held
    // back by the broker and never reaches this process.
    static constexpr quint32 MaxPacketBytes = MaxPayloadBytes + 64 * 1024;
    // How long the broker keeps this terminal's session (and the messages
    // for it) while the terminal is away; a longer absence is caught up by
    // the back-office synchronisation.
    static constexpr quint32 SessionExpirySeconds = 24 * 60 * 60;
    // Rows waiting while the broker is away; beyond it the oldest go (the
    // back-office synchronisation still sends them).
    static constexpr qsizetype MaxPendingRows = 20000;

    MqttSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~MqttSyncDBService() override;

    bool isConnected() const override;

    // The short application name, "-" and the terminal id: the "from" of every message.
    QString senderId() const;
    QString baseTopic() const { return m_baseTopic; }
    const MqttClient &client() const { return m_client; }
    qsizetype pendingCount();
    // Replaces the secret read from the settings; empty switches the proofs off.
    void setPointSecret(const QByteArray &secret);
    // The file of the message counters (MqttMessageProof): "mqtt-counters"
    // beside the point database.
    static QString counterFile();

    // The "content" of a data message: the bodies of `rows` by table, one body
    // per entity (later members over earlier ones).
    static QJsonObject contentOf(const QList<Sync> &rows);

public Q_SLOTS:
    void publish(QList<Sync> syncs);
    void debouncePublish();
    void messageReceived(const QByteArray &payload, const QString &topic);
    void tryConnectMqtt();
    void mqttStateChanged();
    void heartbeatTimeout();
    void restart();
    void run() override;
    void stop() override;
    // Replaces the pending rows with `syncList` and publishes them after the quiet period.
    void manualPublish(QList<Sync> syncList);
    // Publishes the pending rows at once.
    void forceSync() override;
    // What was refused of the broker's messages before anything was taken of
    // them, counted and logged per cause (a stranger on the broker may send any number).
    const RefusalTally &refusals() const { return m_refusals; }
    // Counters file writes that failed, push-offs by a client with this terminal's id.
    const RefusalTally &faults() const { return m_faults; }
    // How often another client with this terminal's id pushed it off the broker.
    qint64 pushOffs() const;
    // How often another run with this terminal's id announced itself on the broker.
    qint64 twinsHeard() const;
    QString presenceTopic() const { return m_presenceTopic; }

private:
    bool enabled() const;
    // Whether the configuration names this terminal the master: never before it has arrived.
    bool isMaster() const;
    void applyMasterRole();
    void applySettings();
    void publishJson(const QString &topic, const QJsonObject &message, bool retain = false);
    // The payload of `message` on `topic`, sealed when a secret is set; empty when sealing failed.
    QByteArray payloadOf(const QString &topic, const QJsonObject &message);
    // The message of a payload received without a secret; none for this
    // terminal's own, a confirmation, or one refused (counted).
    std::optional<QJsonObject> readPlain(const QString &topic, const QByteArray &payload);
    // The message of a payload received with a secret, opened and checked
    // against replay; none for this terminal's own, a confirmation, or one
    // refused (counted).
    std::optional<QJsonObject> readSealed(const QString &topic, const QByteArray &payload);
    // Where a message that names no readable sender came from, as staff are told it.
    QString brokerName() const;
    // A sender as staff are told it: a terminal of the point heard before by
    // its id, anyone else (a name a stranger chose) as the broker.
    QString shownName(const QString &from) const;
    // "host:port" of the broker.
    QString brokerAddress() const;
    // The broker let another client with this terminal's id push it off.
    void pushedOff();
    // An announcement on this terminal's presence topic: another run with its id is told to staff.
    void presenceHeard(const QByteArray &payload);
    // The announcement in `payload`, opened and within the time window when a secret is set.
    std::optional<QJsonObject> readAnnouncement(const QByteArray &payload) const;
    // A message refused for `cause` (a fixed text) from `from` (or on `topic`, nameless).
    void refuse(const char *cause, const QString &topic, const QString &from = {});
    void handleData(const QJsonObject &message, const QByteArray &payload);
    // Whether the sender of a data message may change this terminal's data.
    bool admitsSender(const QString &from) const;
    // Remembers the terminal user id a sender's heartbeat announced.
    void noteHeartbeat(const QString &from, int terminalUserId);
    // The master confirms a data message it has stored (or had stored before).
    void confirm(const QString &messageUuid);
    // Whether this payload was applied already; remembers it otherwise.
    bool seenBefore(const QByteArray &payload);
    void forgetPass(const QByteArray &digest, const QJsonObject &message);
    // Takes up the counter file; one found missing or damaged is logged and told to staff at run().
    void takeUpCounters();
    // The members of `content` that may be applied; the others are logged.
    static QJsonObject usableContent(const QJsonValue &content);
    // The reconnection interval: the configured one, doubled after every refused login.
    int reconnectInterval() const;

    QString m_senderPrefix;
    MqttClient m_client;
    QString m_topicFilter;
    QString m_baseTopic;
    // Where this run announces itself (retained) and listens for another with its id; empty without an id.
    QString m_presenceTopic;
    MqttPresence m_presence;
    int m_qos = 1;
    QTimer m_reconnectTimer;
    QTimer m_heartbeatTimer;
    SyncOutbox m_outbox;
    IncomingChanges m_incoming;
    MqttMessageProof m_proof;
    RefusalTally m_refusals{"[MQTT] op=messageReceived status=refused"};
    // What goes wrong here, whatever the messages: counted and logged per cause and minute.
    RefusalTally m_faults{"[MQTT] op=link status=error"};
    // Digests of the data messages applied lately, oldest first.
    QSet<QByteArray> m_seen;
    // Messages whose pass has not ended yet: a copy delivered again meanwhile
    // is confirmed by that pass, only once it is stored.
    QSet<QByteArray> m_storing;
    QQueue<QByteArray> m_seenOrder;
    // The terminal user id each sender last announced, and the senders in the order first heard.
    QHash<QString, int> m_announced;
    QQueue<QString> m_announcedOrder;
    // Between run() and stop(): only then are rows collected and reconnections tried.
    bool m_running = false;
    // The counter file was missing or damaged and staff have not been told yet.
    bool m_countersLost = false;
    int m_refusedLogins = 0;
    MqttClient::ClientError m_loggedError = MqttClient::NoError;
};
