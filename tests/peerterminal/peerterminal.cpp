// One terminal core of a sales point as a program of its own, for the tests
// and the benchmark of the peer synchronisation: it signs in with the
// back-office emulator, takes its first synchronisation, runs its peer
// synchronisation on 127.0.0.1 and answers one line on standard output for
// each command line on standard input:
//   pack <order>              packaged / error <text>
//   set <order> <status>      ok / error <text>
//   burst <n> <order> [p]     burst <ms>: n status changes "b0".."b<n-1>" (or "<p>0"..), one after another
//   status <order>            status <value>
//   await <order> <status>    reached, once the order holds that status
//   master                    master 1|0
//   role <user id>            ok: this terminal takes part in the election with that user id
//   devices                   devices <uuid>=master|other ...: the terminals online in
//                             the device list the screens show, sorted
//   peers                     peers <number of registered peers>
//   unsent                    unsent <journal rows not yet sent>
//   waiting                   waiting <the count of unsent operations staff see>
//   announced                 announced <times the table "order" was announced>
//   backsync                  ok / error, after one back-office exchange
//   remote <flow> <json args> remote <message>|<description>: the flow run by the master
//   flow <flow> <json args>   ok / error <message>|<description>: the flow run here
//   user <id>                 ok: user <id> signed in here with every right
//   sql <statement>           value <first column of the first row> / ok / error <text>
//   edit <table> <json row>   ok / error <text>: the record of one of the four order
//                             tables with the row's fields over it (created from the row
//                             when not stored), written and journalled as a flow does
//                             at the second the row's "updated_at" names (the version
//                             clock moved there for the edit), or now without one
//   changes                   changes <json>: the change set of the rows journalled here
//                             since the last "changes", as the peer transport builds it
//   apply <json>              ok / error: a peer's change set taken as the transports
//                             take one (applied, and journalled for the back office)
//   dump <table>              rows <json array of the table's rows, by uuid>
//   reload <table>            ok, once the catalogue model of the table is read again
//                             from the database (after a "sql" that changed it)
//   quit                      bye, then the program ends
// The first line it writes is "ready <sender identity> <port>". With
// --client-of <port> it is a waiter-side client of the terminal listening on
// that port of 127.0.0.1 in place of a peer ("master" then answers "master 0",
// "peers" the number of connections: 0 or 1). With --first-sign-in it is a
// terminal as the application runs it after its first sign-in: its peer
// synchronisation starts before the back office's configuration (its user
// id, its point) has reached it, and it signs in as the terminal `--uuid`;
// --user-id is then not used. --backlog-rows <n> sets how many rows one batch
// of its unsent backlog carries to the master, or as master to a peer that links;
// --release-kept-ms <ms> how long it is master before it takes the rows it
// kept for its peers on for the back office; --no-exchange-at-start (a terminal
// started again over its folder) takes no back-office exchange as it starts.
// --exchange-cycle runs the back-office exchange on the application's cycle
// ("http_sync_ms") from the sign-in on; with --no-exchange-at-start the first
// comes a cycle after the start. --clock-ahead <s> sets this terminal's own
// clock that many seconds ahead of the true time, from the start on.

#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "shared/contracts/flowresult.h"
#include "appcore/iflow.h"
#include "futurewait.h"
#include "services/db/migrations/migrationlist.h"
#include "services/kvapi/kvapi.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localdevicemodel.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/localsynctransports.h"
#include "services/syncdb/websocket/websocketclient.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "services/syncdb/websocket/websocketmessagebuilder.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "repos/versionclock.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "terminalidentity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSqlRecord>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <unistd.h>
#include <iostream>
#include <string>
#include <memory>
#include <thread>

namespace {

struct Options
{
    QString dir;
    QString uuid;
    int userId = -1;
    quint16 discoveryPort = 0;
    quint16 officePort = 0;
    QString secret;
    quint16 clientOf = 0;
    bool firstSignIn = false;
    int backlogRows = 0;
    int releaseKeptMs = -1;
    bool noExchangeAtStart = false;
    bool exchangeCycle = false;
    qint64 clockAhead = 0;
};

// How far this terminal's own clock is ahead of the true time (--clock-ahead).
std::atomic<qint64> s_clockAhead{0};

qint64 clockAheadNow()
{
    return QDateTime::currentSecsSinceEpoch() + s_clockAhead.load();
}

// This terminal's own clock: the true one, or one ahead of it.
void setOwnClock()
{
    VersionClock::setSource(s_clockAhead.load() != 0 ? &clockAheadNow : nullptr);
}

// The answers travel on the standard output the program was started with;
// its log records, which the log service writes to standard output, are sent
// to standard error instead (see main), so they never mix with the answers.
FILE *answers = stdout;

void reply(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), answers);
    std::fflush(answers);
}

// The peer transport, run by the core's facade as the application runs it,
// so that flows other terminals ask for reach the core.
WebSocketPeer *createPeer(AppCore &core, const Options &options)
{
    setLocalSyncTransportFactory([options](const QString &type, AppEnv *env, LogicService *logic,
                                           QObject *parent) -> ILocalSyncDbService * {
        if (type != QLatin1String("websocket"))
            return nullptr;
        auto *peer = new WebSocketPeer(env, logic, parent);
        peer->setDiscovery(options.discoveryPort, {QHostAddress(QStringLiteral("127.255.255.255"))});
        peer->setListenAddress(QHostAddress::LocalHost);
        if (options.backlogRows > 0)
            peer->setBacklogBatchRows(options.backlogRows);
        if (options.releaseKeptMs >= 0)
            peer->setReleaseKeptDelay(options.releaseKeptMs);
        return peer;
    });
    core.appEnv()->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", "websocket"}}));
    core.localSync()->run();
    return qobject_cast<WebSocketPeer *>(core.localSync()->transport());
}

QString orderStatus(const QString &uuid)
{
    QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT status FROM `order` WHERE uuid = ?"), false, {uuid});
    return query.next() ? query.value(0).toString() : QString();
}

int unsentRows()
{
    QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), false);
    return query.next() ? query.value(0).toInt() : -1;
}

class Terminal : public QObject
{
public:
    Terminal(const Options &options) : m_options(options)
    {
        m_core = std::make_unique<AppCore>(QDir(options.dir).filePath(QStringLiteral("point.db")),
                                           createMigrations(), createCumulativeMigration());
    }

    ~Terminal() override { delete m_client; }

    bool start()
    {
        if (m_options.firstSignIn)
            return startBeforeSignIn();
        if (!signIn(QStringLiteral("pk-demo-0001")))
            return false;
        // The configuration the synchronisation wrote is loaded before this
        // terminal's own identity is put over it.
        AppEnv &env = *m_core->appEnv();
        env.uuid.set(m_options.uuid);
        env.terminalConfig.set(TermianlConfig(QJsonObject{{"user_id", m_options.userId},
                                                          {"point_uuid", "point-1"},
                                                          {"name", m_options.uuid}}));
        env.waiterConfig.set(WaiterConfig(QJsonObject{{"port", 0}}));
        // What this terminal journals for the peers, as its transport would hear it.
        connect(
            &env.syncModel, &SyncModel::inserted, this,
            [this](const QList<Sync> &rows) {
                QMutexLocker lock(&m_publishedMutex);
                m_published << rows;
            },
            Qt::DirectConnection);
        m_incoming = std::make_unique<IncomingChanges>(&env, m_core->logic());
        m_incoming->setJournal(IncomingChanges::backOfficeJournal(&env.syncModel));
        // What staff are told, as the shell would show it.
        connect(m_core.get(), &AppCore::push, this, [this](int, const QString &text) { m_told << text; });
        connect(&env, &AppEnv::tablesChanged, this, [this](const TableSet &tables) {
            if (tables.contains(QStringLiteral("order")))
                ++m_announced;
        });
        if (m_options.clientOf) {
            env.waiterConfig.set(WaiterConfig(QJsonObject{{"host_ip", "127.0.0.1"}, {"port", m_options.clientOf}}));
            m_client = new WebSocketClient(&env, m_core->logic());
            m_client->run();
            reply(QStringLiteral("ready pk-%1 0").arg(m_options.uuid));
            return true;
        }
        m_peer = createPeer(*m_core, m_options);
        if (!m_peer)
            return false;
        connect(m_peer, &WebSocketPeer::deviceDisconnected, this, [this] { ++m_dropped; });
        connect(m_peer, &WebSocketPeer::peerRefused, this,
                [this](const QString &, const QString &reason) { m_refused << reason; });
        reply(QStringLiteral("ready %1 %2").arg(m_peer->id()).arg(m_peer->listeningPort()));
        return true;
    }

    void command(const QString &line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        if (verb == QLatin1String("pack"))
            reply(changeStatus(words.value(1), QStringLiteral("packaged")) ? QStringLiteral("packaged") : m_error);
        else if (verb == QLatin1String("set"))
            reply(changeStatus(words.value(1), words.value(2)) ? QStringLiteral("ok") : m_error);
        else if (verb == QLatin1String("burst"))
            burst(words.value(1).toInt(), words.value(2), words.value(3, QStringLiteral("b")));
        else if (verb == QLatin1String("status"))
            reply(QStringLiteral("status ") + orderStatus(words.value(1)));
        else if (verb == QLatin1String("await"))
            await(words.value(1), words.value(2));
        else if (verb == QLatin1String("master"))
            reply(QStringLiteral("master %1").arg(m_peer && m_peer->isMaster() ? 1 : 0));
        else if (verb == QLatin1String("role"))
            reply(takeRole(words.value(1).toInt()));
        else if (verb == QLatin1String("devices"))
            reply(devices());
        else if (verb == QLatin1String("peers"))
            reply(QStringLiteral("peers %1").arg(m_peer ? m_peer->peerIds().size() : m_client->isConnected() ? 1 : 0));
        else if (verb == QLatin1String("dial"))
            dial(words.value(1), words.value(2).toUShort());
        else if (verb == QLatin1String("dropped"))
            reply(QStringLiteral("dropped %1").arg(m_dropped));
        else if (verb == QLatin1String("refused"))
            reply(QStringLiteral("refused ") + m_refused.join(QLatin1Char(',')));
        else if (verb == QLatin1String("unsent"))
            reply(QStringLiteral("unsent %1").arg(unsentRows()));
        else if (verb == QLatin1String("waiting"))
            reply(QStringLiteral("waiting %1").arg(m_core->appEnv()->syncModel.rowCount()));
        else if (verb == QLatin1String("announced"))
            reply(QStringLiteral("announced %1").arg(m_announced));
        else if (verb == QLatin1String("told"))
            reply(QStringLiteral("told ") + m_told.join(QLatin1Char('|')));
        else if (verb == QLatin1String("backsync"))
            backSync();
        else if (verb == QLatin1String("remote"))
            remote(words.value(1), line.section(QLatin1Char(' '), 2));
        else if (verb == QLatin1String("flow"))
            reply(runFlow(words.value(1), QJsonDocument::fromJson(line.section(QLatin1Char(' '), 2).toUtf8()).object())
                      ? QStringLiteral("ok")
                      : m_error);
        else if (verb == QLatin1String("user"))
            signIn(words.value(1).toInt());
        else if (verb == QLatin1String("sql"))
            reply(execSql(line.section(QLatin1Char(' '), 1)));
        else if (verb == QLatin1String("edit"))
            reply(edit(words.value(1), QJsonDocument::fromJson(line.section(QLatin1Char(' '), 2).toUtf8()).object()));
        else if (verb == QLatin1String("changes"))
            reply(QStringLiteral("changes ") + publishedChanges());
        else if (verb == QLatin1String("apply"))
            reply(apply(QJsonDocument::fromJson(line.section(QLatin1Char(' '), 1).toUtf8()).object()));
        else if (verb == QLatin1String("dump"))
            reply(QStringLiteral("rows ") + dump(words.value(1)));
        else if (verb == QLatin1String("reload"))
            reload(words.value(1));
        else if (verb == QLatin1String("quit"))
            quit();
        else
            reply(QStringLiteral("error unknown command"));
    }

private:
    // Dials `host`:`port` as a terminal dials one its configuration names.
    void dial(const QString &host, quint16 port)
    {
        if (m_peer)
            m_peer->onPeerDiscovered(host, port);
        reply(QStringLiteral("dialling"));
    }

    // Signs in as `terminal` and takes the first synchronisation, whose
    // configuration has reached the environment on return.
    bool signIn(const QString &terminal)
    {
        KVAPI &api = *m_core->kvApi();
        api.setHttps(false);
        api.setHost(KVAPI::defaultHost());
        api.setVersion(QStringLiteral("1.0.3"), QStringLiteral("109"));
        api.setAppNames(QStringLiteral("pk"), QStringLiteral("package"));
        if (!failureText(api.requestToken(QStringLiteral("demo"), terminal)).isEmpty())
            return false;
        // A terminal started again over its folder may keep the back office
        // out of it, as when the back office is out of reach.
        if (!m_options.noExchangeAtStart)
            m_core->backSync()->forceSyncAndWait();
        else if (m_options.exchangeCycle)
            // What the first exchange would start: the services that wait for
            // it, the stored configuration among them, load before this
            // terminal's own identity is put over it, and not at the first
            // exchange a cycle later.
            m_core->run();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        startExchangeCycle();
        return true;
    }

    // The back-office exchange every "http_sync_ms", as the application runs
    // it from its sign-in on: a terminal's changes that reached the back
    // office only (a quit's last cycle) reach the others at their next
    // exchange. One started with no exchange takes its first a cycle later.
    void startExchangeCycle()
    {
        if (!m_options.exchangeCycle)
            return;
        if (!m_options.noExchangeAtStart) {
            m_core->sync();
            return;
        }
        QTimer::singleShot(m_core->appEnv()->syncConfig.get().http_sync_ms, this, [this] {
            if (!m_quitting)
                m_core->sync();
        });
    }

    bool startBeforeSignIn()
    {
        AppEnv &env = *m_core->appEnv();
        env.uuid.set(m_options.uuid);
        env.waiterConfig.set(WaiterConfig(QJsonObject{{"port", 0}}));
        m_peer = createPeer(*m_core, m_options);
        if (!m_peer || !signIn(m_options.uuid))
            return false;
        reply(QStringLiteral("ready %1 %2").arg(m_peer->id()).arg(m_peer->listeningPort()));
        return true;
    }

    QString devices() const
    {
        QStringList online;
        for (const LocalDevice &device : m_core->localSync()->deviceModel()->devices()) {
            if (device.online)
                online << device.uuid + (device.is_master ? QStringLiteral("=master") : QStringLiteral("=other"));
        }
        online.sort();
        return QStringLiteral("devices ") + online.join(QLatin1Char(' '));
    }

    bool changeStatus(const QString &uuid, const QString &status)
    {
        return runFlow(QStringLiteral("order_status"), QJsonObject{{"uuid", uuid}, {"statusName", status}});
    }

    // The flow `name` run on this terminal as the screens run it; false, with
    // m_error set, when it fails.
    bool runFlow(const QString &name, const QJsonObject &args)
    {
        std::unique_ptr<IFlow> flow(FlowFactory::create(name, m_core->appEnv(), m_core->appServices(), args));
        if (!flow) {
            m_error = QStringLiteral("error unknown flow");
            return false;
        }
        const QFuture<QList<QJSValue>> result = flow->run();
        if (!waitFor(result) || result.isCanceled()) {
            m_error = QStringLiteral("error flow did not finish");
            return false;
        }
        try {
            const FlowResult values(result.result());
            if (!values.isError())
                return true;
            m_error = QStringLiteral("error ") + values.message() + QLatin1Char('|') + values.description();
        } catch (const AppException &e) {
            m_error = QStringLiteral("error ") + e.text();
        }
        return false;
    }

    void signIn(int id)
    {
        User user;
        user.id = id;
        user.access = QString(30, QLatin1Char('a'));
        m_core->appEnv()->user.set(user);
        reply(QStringLiteral("ok"));
    }

    // One statement on this terminal's database, as a test sets up a case or reads a row.
    static QString execSql(const QString &statement)
    {
        QSqlQuery query = AsyncSQLQuery::execSync(statement, false);
        if (query.lastError().isValid())
            return QStringLiteral("error ") + query.lastError().text();
        if (query.isSelect())
            return query.next() ? QStringLiteral("value ") + query.value(0).toString() : QStringLiteral("value");
        return QStringLiteral("ok");
    }

    // The second the version clock shows during an edit that names one.
    static inline std::atomic<qint64> s_editAt{0};

    template <typename T>
    QString editRecord(const QJsonObject &row)
    {
        SyncModel &journal = m_core->appEnv()->syncModel;
        const QString uuid = row.value(QLatin1String("uuid")).toString();
        const bool stated = row.contains(QLatin1String("updated_at"));
        if (stated) {
            s_editAt = row.value(QLatin1String("updated_at")).toInteger();
            VersionClock::setSource([] { return s_editAt.load(); });
        }
        const auto ownClock = qScopeGuard([stated] {
            if (stated)
                setOwnClock();
        });
        const QFuture<QList<QJSValue>> done = runInTransaction(
            journal,
            [&journal, row, uuid](FlowTransaction &transaction) {
                T record = EntitiesUpdater::merged(row, EntitiesUpdater::storedByUuid<T>({uuid}).value(uuid));
                record.markAllChanged();
                writeAndJournal(journal, record);
                transaction.commit();
            },
            [](const AppException &) {});
        if (!waitFor(done))
            return QStringLiteral("error edit did not finish");
        const FlowResult result(done.result());
        return result.isError() ? QStringLiteral("error ") + result.message() : QStringLiteral("ok");
    }

    QString edit(const QString &table, const QJsonObject &row)
    {
        if (table == QLatin1String("order"))
            return editRecord<Order>(row);
        if (table == QLatin1String("receipt"))
            return editRecord<Receipt>(row);
        if (table == QLatin1String("receipt_item"))
            return editRecord<ReceiptItem>(row);
        if (table == QLatin1String("receipt_item_recipe_change"))
            return editRecord<ReceiptItemRecipeChange>(row);
        return QStringLiteral("error unknown table");
    }

    QString publishedChanges()
    {
        QList<Sync> rows;
        {
            QMutexLocker lock(&m_publishedMutex);
            rows = std::exchange(m_published, {});
        }
        return QString::fromUtf8(
            QJsonDocument(WebSocketMessageBuilder::changeSet(rows)).toJson(QJsonDocument::Compact));
    }

    QString apply(const QJsonObject &changes)
    {
        if (!m_incoming)
            return QStringLiteral("error no incoming changes here");
        QFuture<void> taken = m_incoming->take(changes);
        if (!waitFor(taken))
            return QStringLiteral("error apply did not finish");
        try {
            taken.waitForFinished();
        } catch (const AppException &e) {
            return QStringLiteral("error ") + e.text();
        }
        return QStringLiteral("ok");
    }

    // Only one of the fixed table names the tests use is spliced.
    static QString dump(const QString &table)
    {
        static const QStringList tables{QStringLiteral("order"), QStringLiteral("receipt"), QStringLiteral("receipt_item"),
                                        QStringLiteral("receipt_item_recipe_change")};
        if (!tables.contains(table))
            return QStringLiteral("[]");
        QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT * FROM `%1` ORDER BY uuid").arg(table), false);
        QJsonArray rows;
        while (query.next()) {
            const QSqlRecord record = query.record();
            QJsonObject row;
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), QJsonValue::fromVariant(query.value(i)));
            rows.append(row);
        }
        return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }

    // The terminal configuration with another user id, as the back office
    // would send it: the peers hear the new handshake and elect again.
    QString takeRole(int userId)
    {
        m_core->appEnv()->terminalConfig.set(TermianlConfig(
            QJsonObject{{"user_id", userId}, {"point_uuid", "point-1"}, {"name", m_options.uuid}}));
        return QStringLiteral("ok");
    }

    void burst(int count, const QString &uuid, const QString &prefix)
    {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i) {
            if (!changeStatus(uuid, prefix + QString::number(i))) {
                reply(m_error);
                return;
            }
        }
        reply(QStringLiteral("burst %1").arg(clock.elapsed()));
    }

    // Reads the model of `table` again, as the back office's catalogue change does.
    void reload(const QString &table)
    {
        AppEnv *env = m_core->appEnv();
        auto done = std::make_shared<QMetaObject::Connection>();
        *done = connect(env, &AppEnv::tablesChanged, this, [table, done](const TableSet &tables) {
            if (!tables.contains(table))
                return;
            QObject::disconnect(*done);
            reply(QStringLiteral("ok"));
        });
        env->updateModel(table);
    }

    void await(const QString &uuid, const QString &status)
    {
        if (orderStatus(uuid) == status) {
            reply(QStringLiteral("reached"));
            return;
        }
        QTimer::singleShot(5, this, [this, uuid, status] { await(uuid, status); });
    }

    // The answer comes through the script callback, as the screens would get it.
    void remote(const QString &flow, const QString &json)
    {
        m_js.globalObject().deleteProperty(QStringLiteral("answer"));
        const QJSValue callback = m_js.evaluate(QStringLiteral("(function (m, d) { answer = m + '|' + d; })"));
        m_core->remoteDispatch(flow, QJsonDocument::fromJson(json.toUtf8()).object(), callback);
        awaitAnswer();
    }

    void awaitAnswer()
    {
        const QJSValue answer = m_js.globalObject().property(QStringLiteral("answer"));
        if (!answer.isUndefined()) {
            reply(QStringLiteral("remote ") + answer.toString());
            return;
        }
        QTimer::singleShot(5, this, [this] { awaitAnswer(); });
    }

    void backSync()
    {
        m_core->backSync()->forceSyncAndWait();
        reply(QStringLiteral("ok"));
    }

    void quit()
    {
        m_quitting = true;
        m_incoming.reset();
        m_core->localSync()->stop();
        if (m_client)
            m_client->stop();
        m_core->backSync()->stop();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        reply(QStringLiteral("bye"));
        QCoreApplication::quit();
    }

    Options m_options;
    std::unique_ptr<AppCore> m_core;
    // The peers' change sets the tests hand over, taken as a transport takes them.
    std::unique_ptr<IncomingChanges> m_incoming;
    QMutex m_publishedMutex;
    QList<Sync> m_published;
    WebSocketPeer *m_peer = nullptr;
    WebSocketClient *m_client = nullptr;
    QJSEngine m_js;
    int m_announced = 0;
    // Every text staff were told, in order.
    QStringList m_told;
    // The peers that went away, and what was refused, since the start.
    int m_dropped = 0;
    QStringList m_refused;
    QString m_error;
    bool m_quitting = false;
};

Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("data folder"), QStringLiteral("path"));
    const QCommandLineOption uuid(QStringLiteral("uuid"), QStringLiteral("terminal id"), QStringLiteral("id"));
    const QCommandLineOption userId(QStringLiteral("user-id"), QStringLiteral("terminal user id"), QStringLiteral("n"));
    const QCommandLineOption discovery(QStringLiteral("discovery-port"), QStringLiteral("beacon port"),
                                       QStringLiteral("port"));
    const QCommandLineOption office(QStringLiteral("office-port"), QStringLiteral("emulator port"),
                                    QStringLiteral("port"));
    const QCommandLineOption secret(QStringLiteral("secret"), QStringLiteral("point secret"), QStringLiteral("text"));
    const QCommandLineOption clientOf(QStringLiteral("client-of"), QStringLiteral("server port"),
                                      QStringLiteral("port"));
    const QCommandLineOption firstSignIn(QStringLiteral("first-sign-in"), QStringLiteral("peer before configuration"));
    const QCommandLineOption backlogRows(QStringLiteral("backlog-rows"), QStringLiteral("rows per backlog batch"),
                                         QStringLiteral("n"));
    const QCommandLineOption releaseKept(QStringLiteral("release-kept-ms"),
                                         QStringLiteral("master time before kept rows go to the back office"),
                                         QStringLiteral("ms"));
    const QCommandLineOption noExchange(QStringLiteral("no-exchange-at-start"),
                                        QStringLiteral("no back-office exchange at the start"));
    const QCommandLineOption exchangeCycle(QStringLiteral("exchange-cycle"),
                                           QStringLiteral("back-office exchange on the application's cycle"));
    const QCommandLineOption clockAhead(QStringLiteral("clock-ahead"),
                                        QStringLiteral("seconds this terminal's clock is ahead"), QStringLiteral("s"));
    parser.addOptions({dir, uuid, userId, discovery, office, secret, clientOf, firstSignIn, backlogRows, releaseKept,
                       noExchange, exchangeCycle, clockAhead});
    parser.process(app);
    Options options;
    options.dir = parser.value(dir);
    options.uuid = parser.value(uuid);
    options.userId = parser.value(userId).toInt();
    options.discoveryPort = quint16(parser.value(discovery).toUInt());
    options.officePort = quint16(parser.value(office).toUInt());
    options.secret = parser.value(secret);
    options.clientOf = quint16(parser.value(clientOf).toUInt());
    options.firstSignIn = parser.isSet(firstSignIn);
    options.backlogRows = parser.value(backlogRows).toInt();
    options.noExchangeAtStart = parser.isSet(noExchange);
    options.exchangeCycle = parser.isSet(exchangeCycle);
    options.clockAhead = parser.value(clockAhead).toLongLong();
    if (parser.isSet(releaseKept))
        options.releaseKeptMs = parser.value(releaseKept).toInt();
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    answers = fdopen(dup(STDOUT_FILENO), "w");
    dup2(STDERR_FILENO, STDOUT_FILENO);
    QCoreApplication app(argc, argv);
    applyTerminalIdentity();
    const Options options = parseOptions(app);
    // Settings of this terminal only, in its data folder.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, options.dir);
    QSettings().setValue(QStringLiteral("local_sync/secret"), options.secret);
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), options.officePort));

    // The core starts no peer before this terminal's identity is set (createPeer).
    setLocalSyncTransportFactory([](const QString &, AppEnv *, LogicService *, QObject *) -> ILocalSyncDbService * {
        return nullptr;
    });
    s_clockAhead = options.clockAhead;
    setOwnClock();
    Terminal terminal(options);
    if (!terminal.start()) {
        reply(QStringLiteral("error sign-in failed"));
        return 2;
    }
    // Commands are read on a thread of their own and run on the main thread,
    // one after another: a command that waits (turning the event loop) is not
    // entered by the next one sent before its answer.
    std::thread([&terminal] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            const bool quitting = text == QLatin1String("quit");
            QMetaObject::invokeMethod(&terminal, [&terminal, text] { terminal.command(text); },
                                      quitting ? Qt::QueuedConnection : Qt::BlockingQueuedConnection);
            if (quitting)
                return;
        }
    }).detach();
    return app.exec();
}
