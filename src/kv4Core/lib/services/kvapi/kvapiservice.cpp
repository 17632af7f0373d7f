#include "kvapiservice.h"

#include "appcore/appenv.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiexception.h"
#include "services/kvapi/supportsecret.h"
#include "shared/dbpaths.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/futurerelay.h"
#include "shared/kktlogsarchive/kktlogsarchive.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"
#include "shared/threadconnectionregistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGeoPositionInfoSource>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QScreen>

namespace {

// A reply of the back office that refuses the terminal: an API code, or a
// refusing status without one.
const KVAPIException *rejection(const std::exception &e)
{
    const auto *api = dynamic_cast<const KVAPIException *>(&e);
    return api && api->isRejected() ? api : nullptr;
}

// Folds each database's write-ahead log into its file, so that the file holds
// every committed row.
void checkpointDatabases()
{
    ThreadConnectionRegistry *connections = ThreadConnectionRegistry::instance();
    if (!connections)
        return;
    DbTuning::checkpoint(connections->database(), QStringLiteral("point"));
    // Until the logs database has been opened somewhere there is nothing to fold.
    if (!connections->logSettings().databaseName.isEmpty())
        DbTuning::checkpoint(connections->logDatabase(), QStringLiteral("logs"));
}

// True when the finished future holds an exception of the AppException family.
bool failedWithAppException(QFuture<QJsonObject> future)
{
    try {
        future.waitForFinished();
    } catch (const AppException &) {
        return true;
    } catch (...) {
    }
    return false;
}

void addExisting(QMap<QString, QString> *parts, const QString &name, const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        parts->insert(name, path);
}

// The files of an upload by part name (sent in key order); `archive` is the
// fiscal-register log archive made for it, or empty.
QMap<QString, QString> uploadParts(QString *archive)
{
    QMap<QString, QString> parts;
    addExisting(&parts, QStringLiteral("file_db"), pointDbPath());
    addExisting(&parts, QStringLiteral("file_log"), logsDbPath());
    *archive = KktLogsArchive::create();
    addExisting(&parts, QStringLiteral("file_kkt_log"), *archive);
    return parts;
}

const QHash<QString, QString> &warehouseListPaths()
{
    static const QHash<QString, QString> paths{
        {QStringLiteral("writeoff"),
         QStringLiteral("/warehouse/writeoffs?expand=createdBy,warehouseWriteoffItems&is_deleted=false&per_page=100")},
        {QStringLiteral("invoice"),
         QStringLiteral("/warehouse/invoices?expand=createdBy,warehouseInvoiceItems&is_deleted=false&per_page=100")},
        {QStringLiteral("inventory"),
         QStringLiteral(
             "/warehouse/inventories?expand=createdBy,warehouseInventoryItems&is_deleted=false&per_page=100")},
    };
    return paths;
}

} // namespace

KVApiService::KVApiService(AppEnv *env, KVAPI *api, QObject *parent)
    : IPointService(parent), m_env(env), m_api(api)
{
    m_recheckTimer.setSingleShot(false);
    connect(&m_recheckTimer, &QTimer::timeout, this, &KVApiService::checkOnline);
    connect(m_api, &KVAPI::errorRequest, this, &KVApiService::increaseApiError);
    connect(m_api, &KVAPI::accessRejected, this, &KVApiService::onAccessRejected);
    connect(m_api, &KVAPI::successRequest, this, [this] { m_apiErrorCount = 0; });
    m_api->setVersion(m_env->versionName.get(), m_env->versionCode.get());
    m_api->setAppNames(m_env->shortAppName.get(), m_env->longAppName.get());
    connect(&m_env->host, &PrivateEnvVariable::changed, this, [this] { m_api->setHost(m_env->host.get()); });
    connect(&m_env->useHttps, &PrivateEnvVariable::changed, this, [this] { setHttps(m_env->useHttps.get()); });
    connect(&m_env->ignoreSslError, &PrivateEnvVariable::changed, this,
            [this] { setIgnoreSslErrors(m_env->ignoreSslError.get()); });
}

KVApiService::~KVApiService() = default;

// The support login form is "tenant/terminal-id/secret": without the support
// secret the terminal holds (SupportSecret) the text is refused before
// anything of the support mode is switched on.
bool KVApiService::applySupportLogin(const QString &text, QString *domain, QString *failure)
{
    *domain = text;
    if (!text.contains(QLatin1Char('/')))
        return true;
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.at(0).isEmpty() || parts.at(1).isEmpty()) {
        *failure = tr("Невалидный домен");
        return false;
    }
    // Acting as another terminal needs the support secret after the id.
    if (!SupportSecret::matches(parts.value(2))) {
        KV_LOG(LogWarning, "KVApiService::applySupportLogin", "[KVAPISERVICE] op=supportLogin status=refused");
        *failure = tr("Вход поддержки не разрешён");
        return false;
    }
    *domain = parts.at(0);
    m_env->supportMode.set(true);
    m_api->enableSupportMode();
    m_env->uuid.set(parts.at(1));
    m_env->syncModel.setSyncOff(true);
    return true;
}

QFuture<QJsonObject> KVApiService::requestToken(const QString &text)
{
    QString domain;
    QString failure;
    if (!applySupportLogin(text, &domain, &failure))
        return QtFuture::makeExceptionalFuture<QJsonObject>(TextException(failure, QString()));
    return FutureRelay::on(this, m_api->requestToken(domain, m_env->uuid.get()), [this](QFuture<QJsonObject> token) {
        return token
            .then([this](const QJsonObject &reply) {
                loggedOnline(reply);
                return reply;
            })
            .onFailed([this](const QException &e) -> QJsonObject {
                if (const KVAPIException *refused = rejection(e)) {
                    KV_LOG(LogWarning, "KVApiService::requestToken::<lambda_2>::operator ()",
                           "[KVAPISERVICE] op=requestToken status=rejected code="
                               << refused->code() << " http=" << refused->httpStatus << " msg=" << refused->text());
                    e.raise();
                }
                loggedOffline();
                return QJsonObject();
            });
    });
}

void KVApiService::loggedOnline(const QJsonObject &reply)
{
    if (reply.value(QLatin1String("is_outdated")).toBool())
        Q_EMIT error(tr("У вас устаревшая версия программы"),
                     tr("Ваша версия устарела и скоро перестанет работать. Обновите программу"));
    m_env->isOnline.set(true);
    m_logged = true;
    Q_EMIT logged();
}

void KVApiService::loggedOffline()
{
    m_env->isOnline.set(false);
    m_logged = true;
    Q_EMIT logged();
    Q_EMIT error(tr("Не удалось подключиться к серверу"), tr("Работа в режиме онлайн невозможна"));
    startRecheck();
}

QFuture<QJsonObject> KVApiService::requestRegistration(const QString &text)
{
    QString domain;
    QString failure;
    if (!applySupportLogin(text, &domain, &failure))
        return QtFuture::makeExceptionalFuture<QJsonObject>(TextException(failure, QString()));
    return m_api->requestRegistration(domain, m_env->uuid.get());
}

QFuture<QJsonObject> KVApiService::syncOff()
{
    return m_api->requestSyncOff();
}

QFuture<QJsonObject> KVApiService::requestSendDb()
{
    checkpointDatabases();
    QString archive;
    const QMap<QString, QString> parts = uploadParts(&archive);
    if (parts.isEmpty())
        return QtFuture::makeExceptionalFuture<QJsonObject>(
            TextException(tr("Не найдено ни одного файла для отправки"), QString()));
    // One step that sees every outcome and then hands it on, a cancellation
    // included: the archive goes after an answer or an AppException. The
    // outcome is copied into a future of its own; a step that returned the
    // upload's own future for unwrap() would keep both futures alive for good.
    return FutureRelay::after(m_api->requestUpload(QStringLiteral("db-and-log"), parts), [archive](QFuture<QJsonObject> sent) {
        auto outcome = std::make_shared<FutureRelayDetail::Handover<QJsonObject>>();
        QFuture<QJsonObject> handedOn = outcome->future();
        sent.then([archive, outcome](const QFuture<QJsonObject> &upload) {
            if (!upload.isCanceled() || failedWithAppException(upload))
                KktLogsArchive::remove(archive);
            outcome->pass(upload);
        });
        return handedOn;
    });
}

void KVApiService::sendDb(QJSValue cb)
{
    // The cancellation step comes before the failure steps: a failure step
    // turns a cancelled future into a finished one, and the cancellation step
    // passes failures on. Exactly one of the four calls cb.
    FutureRelay::whenFinished(this, requestSendDb(), [cb](QFuture<QJsonObject> sent) mutable {
        sent.then(QtFuture::Launch::Sync, [cb](const QJsonObject &) { cb.call(); })
            .onCanceled([cb] { cb.call({tr("Отправка базы данных отменена"), QString()}); })
            .onFailed([cb](const AppException &e) { cb.call({e.text(), e.description()}); })
            .onFailed([cb] { cb.call({tr("Не удалось отправить базу данных"), QString()}); });
    });
}

QFuture<QJsonObject> KVApiService::requestPing()
{
    return m_api->requestPing();
}

void KVApiService::pingCluster(QJSValue cb)
{
    FutureRelay::on(this, requestPing(), [cb](QFuture<QJsonObject> ping) {
        return ping.then([cb](const QJsonObject &reply) { cb.call({false, reply.value(QLatin1String("ping")).toInt(0)}); })
            .onFailed([cb](const AppException &e) { cb.call({e.text(), e.description()}); });
    });
}

QFuture<QJsonObject> KVApiService::requestClientOrders(int page, const QString &clientUuid)
{
    return m_api->requestClientOrders(page, clientUuid);
}

QFuture<QJsonObject> KVApiService::requestWarehouseDocuments(const QString &type)
{
    return m_api->requestGet(warehouseListPaths().value(type));
}

void KVApiService::setHttps(bool https)
{
    m_api->setHttps(https);
}

void KVApiService::setIgnoreSslErrors(bool ignore)
{
    m_api->setIgnoreSslErrors(ignore);
}

void KVApiService::run()
{
    setCoordinates();
    setWindowSize();
}

void KVApiService::setCoordinates()
{
    if (m_positionSource)
        m_positionSource->deleteLater();
    m_positionSource = m_positionProvider.name.isEmpty()
        ? QGeoPositionInfoSource::createDefaultSource(this)
        : QGeoPositionInfoSource::createSource(m_positionProvider.name, m_positionProvider.parameters, this);
    if (!m_positionSource)
        return;
    connect(m_positionSource, &QGeoPositionInfoSource::errorOccurred, this,
            [](QGeoPositionInfoSource::Error error) {
                KV_LOG(LogInfo, "KVApiService::setCoordinates",
                       "[KVAPISERVICE][GEO] op=positionUpdate result=error error=" << error);
            });
    connect(m_positionSource, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        const QGeoCoordinate at = info.coordinate();
        KV_LOG(LogDebug, "KVApiService::setCoordinates",
               "[KVAPISERVICE][GEO] op=positionUpdate result=ok lat=" << at.latitude() << " lon=" << at.longitude()
                                                                      << " alt=" << at.altitude());
        m_api->setCoordinates(at.latitude(), at.longitude());
    });
    m_positionSource->requestUpdate(m_positionProvider.timeoutMs);
}

void KVApiService::setWindowSize()
{
    // The core also runs under a plain application object (tools, tests): no screens there.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = screen->size();
    const double dpi = screen->physicalDotsPerInch();
    const Qt::ScreenOrientation orientation = screen->primaryOrientation();
    KV_LOG(LogDebug, "KVApiService::setWindowSize",
           "[KVAPISERVICE][SCREEN] op=setWindowSize result=ok width="
               << size.width() << " height=" << size.height() << " dpi=" << dpi << " orientation="
               << QMetaEnum::fromType<Qt::ScreenOrientation>().valueToKey(orientation));
    m_api->setScreen(size.width(), size.height(), dpi, int(orientation));
}

void KVApiService::stop()
{
    m_logged = false;
}

void KVApiService::checkOnline()
{
    // After a support login the stored text still names the terminal acted as;
    // the request goes to the tenant part alone, for the same terminal.
    const QString domain = m_env->domain.get().section(QLatin1Char('/'), 0, 0);
    FutureRelay::on(this, m_api->requestToken(domain, m_env->uuid.get()), [this](QFuture<QJsonObject> token) {
        return token
            .then([this](const QJsonObject &) {
                m_apiErrorCount = 0;
                m_recheckTimer.stop();
                m_env->isOnline.set(true);
            })
            .onFailed([this](const QException &e) {
                const auto *api = dynamic_cast<const KVAPIException *>(&e);
                if (api && api->isAccessRejected())
                    onAccessRejected(api->code(), api->text(), api->description());
            });
    });
}

void KVApiService::increaseApiError(bool aboutRequest)
{
    // The back office answered about one request (its size, its record): it is
    // there, and going offline would only hold up everything else.
    if (aboutRequest)
        return;
    ++m_apiErrorCount;
    if (m_apiErrorCount < m_env->terminalConfig.get().max_api_error)
        return;
    m_env->isOnline.set(false);
    startRecheck();
}

void KVApiService::onAccessRejected(int code, QString message, QString description)
{
    if (!m_logged)
        return;
    KV_LOG(LogWarning, "KVApiService::onAccessRejected", "[KVAPISERVICE] op=accessRejected code=" << code << " msg=" << message);
    m_logged = false;
    m_recheckTimer.stop();
    m_env->isOnline.set(false);
    Q_EMIT accessRevoked(message, description);
}

void KVApiService::startRecheck()
{
    m_recheckTimer.start(m_env->terminalConfig.get().check_online_timeout);
}
