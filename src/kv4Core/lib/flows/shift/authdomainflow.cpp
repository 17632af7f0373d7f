#include "authdomainflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "flows/flowfailure.h"
#include "services/env/envrepo.h"
#include "services/kvapi/ipointservice.h"
#include "services/kvapi/kvapiexception.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QRegularExpression>

KV_REGISTER_FLOW("auth_domain", AuthDomainFlow)

namespace {

using Result = QList<QJSValue>;

QString authDomainTr(const char *text)
{
    return QCoreApplication::translate("AuthDomainFlow", text);
}

QFuture<Result> ready(Result result)
{
    return QtFuture::makeReadyFuture(std::move(result));
}

Result connectionFailure()
{
    return {QJSValue(authDomainTr("Не удалось подключиться к серверу.")), QJSValue(authDomainTr("Работа в режиме онлайн невозможна."))};
}

void logFailure(const AppException &e)
{
    KV_LOG(LogCritical, "AuthDomainFlow::run", "[FLOW][AUTHDOMAIN] status=error msg=" << e.text());
}

// A failed registration as the operator reads it. The back office answers at
// a tenant's address only: any other domain gets "not found" there, which is
// said in those words.
Result registrationFailure(const NetworkException &e, const QString &domain)
{
    logFailure(e);
    if (e.httpStatus == 404 || e.error == QNetworkReply::ContentNotFoundError)
        return {QJSValue(authDomainTr("Домен «%1» не найден").arg(domain))};
    return failureMessage(e);
}

} // namespace

AuthDomainFlow::AuthDomainFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("auth_domain_flow")), pointService(services.pointService),
      domain(normalisedDomain(this->request.text("domain")))
{
}

FlowKeys AuthDomainFlow::requestKeys()
{
    return {FlowKey::text("domain")};
}

QString AuthDomainFlow::normalisedDomain(const QString &typed)
{
    static const QRegularExpression tenant(QStringLiteral("^(?:https?://)?([^.]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = typed.trimmed();
    const QRegularExpressionMatch match = tenant.match(trimmed);
    return match.hasMatch() ? match.captured(1).toLower() : trimmed;
}

QString AuthDomainFlow::registrationSentText()
{
    return authDomainTr("Запрос на регистрацию отправлен");
}

QString AuthDomainFlow::registrationPendingText()
{
    return authDomainTr("Запрос на регистрацию уже отправлен");
}

bool AuthDomainFlow::isRegistrationNotice(const QString &text)
{
    return text == registrationSentText() || text == registrationPendingText();
}

QFuture<Result> AuthDomainFlow::run()
{
    return env->domain.get().isEmpty() ? registrationPath() : tokenPath();
}

QFuture<Result> AuthDomainFlow::registrationPath()
{
    return pointService->requestRegistration(domain)
        .then([](const QJsonObject &) { return ready({QJSValue(registrationSentText())}); })
        .onFailed([this](const KVAPIException &e) {
            // The back office knows this terminal already: it may sign in.
            if (e.code() == 1003) {
                env->domain.set(domain);
                return tokenPath();
            }
            // Asked again before the back office has decided: the request
            // stands, and the terminal signs in once it is accepted.
            if (e.code() == 1002)
                return ready({QJSValue(registrationPendingText())});
            return ready(registrationFailure(e, domain));
        })
        .onFailed([this](const NetworkException &e) { return ready(registrationFailure(e, domain)); })
        .onFailed([](const AppException &e) {
            logFailure(e);
            return ready(failureMessage(e));
        })
        .unwrap();
}

QFuture<Result> AuthDomainFlow::tokenPath()
{
    return pointService->requestToken(domain)
        .then([this](const QJsonObject &) {
            storeLogin();
            return Result{QJSValue(false)};
        })
        .onFailed([](const KVAPIException &e) { return e.hasApiCode() ? failureResult(e) : connectionFailure(); })
        .onFailed([](const TextException &e) { return failureResult(e); })
        .onFailed([](const AppException &) { return connectionFailure(); });
}

void AuthDomainFlow::storeLogin()
{
    // A support login's secret is never stored: it is asked for again.
    const QString stored = domain.section(QLatin1Char('/'), 0, 1);
    ENVRepo::insertENV(QStringLiteral("domain"), stored);
    // The environment follows the domain just signed in to, so that the
    // re-check of the online state asks the same tenant.
    env->domain.set(stored);
    env->domain.lock();
    env->host.lock();
    env->uuid.lock();
}
