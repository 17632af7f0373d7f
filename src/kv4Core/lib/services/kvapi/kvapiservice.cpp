#include "kvapiservice.h"

#include "appcore/appenv.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiexception.h"
#include "services/kvapi/supportsecret.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>

namespace {

// A reply of the back office that refuses the terminal: an API code, or a
// refusing status without one.
const KVAPIException *rejection(const std::exception &e)
{
    const auto *api = dynamic_cast<const KVAPIException *>(&e);
    return api && api->isRejected() ? api : nullptr;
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
    return m_api->requestToken(domain, m_env->uuid.get())
        .then(this,
              [this](const QJsonObject &reply) {
                  loggedOnline(reply);
                  return reply;
              })
        .onFailed(this, [this](const QException &e) -> QJsonObject {
            if (const KVAPIException *refused = rejection(e)) {
                KV_LOG(LogWarning, "KVApiService::requestToken::<lambda_2>::operator ()",
                       "[KVAPISERVICE] op=requestToken status=rejected code=" << refused->code() << " http="
                                                                               << refused->httpStatus
                                                                               << " msg=" << refused->text());
                e.raise();
            }
            loggedOffline();
            return QJsonObject();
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

QFuture<QJsonObject> KVApiService::requestPing()
{
    return m_api->requestPing();
}

void KVApiService::setHttps(bool https)
{
    m_api->setHttps(https);
}

void KVApiService::setIgnoreSslErrors(bool ignore)
{
    m_api->setIgnoreSslErrors(ignore);
}

void KVApiService::run() {}

void KVApiService::stop()
{
    m_logged = false;
}

void KVApiService::checkOnline()
{
    // After a support login the stored text still names the terminal acted as;
    // the request goes to the tenant part alone, for the same terminal.
    const QString domain = m_env->domain.get().section(QLatin1Char('/'), 0, 0);
    m_api->requestToken(domain, m_env->uuid.get())
        .then(this,
              [this](const QJsonObject &) {
                  m_apiErrorCount = 0;
                  m_recheckTimer.stop();
                  m_env->isOnline.set(true);
              })
        .onFailed(this, [this](const QException &e) {
            const auto *api = dynamic_cast<const KVAPIException *>(&e);
            if (api && api->isAccessRejected())
                onAccessRejected(api->code(), api->text(), api->description());
        });
}

void KVApiService::increaseApiError()
{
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
