#include "useraccessservice.h"

#include "appcore/appenv.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QPromise>

struct UserAccessService::Request
{
    QString actionText;
    QJSValue callback;
    std::unique_ptr<QPromise<void>> promise;
    QList<int> codes;
    bool settled = false;
};

namespace {

QFuture<void> failedCheck()
{
    return QtFuture::makeExceptionalFuture(TextException(QString(), QString()));
}

bool isCallable(const QJSValue &cb)
{
    return cb.isCallable();
}

} // namespace

UserAccessService::UserAccessService(AppEnv *env, QObject *parent)
    : IService(parent), m_env(env), m_users(env ? &env->userModel : nullptr),
      m_viewCodes{{QStringLiteral("view_stats_shifts"), 3},
                  {QStringLiteral("view_other_personal_shift"), 4},
                  {QStringLiteral("view_other_receipt"), 5},
                  {QStringLiteral("view_transaction"), 14},
                  {QStringLiteral("view_warehouse_reports"), 22}},
      m_actionCodes{{QStringLiteral("open_shift"), 0},
                    {QStringLiteral("close_shift"), 1},
                    {QStringLiteral("open_personal_shift"), 2},
                    {QStringLiteral("remove_db"), 6},
                    {QStringLiteral("exit_from_app"), 7},
                    {QStringLiteral("create_order"), 8},
                    {QStringLiteral("edit_order"), 9},
                    {QStringLiteral("remove_order"), 10},
                    {QStringLiteral("payment_order"), 11},
                    {QStringLiteral("interaction_with_devices"), 12},
                    {QStringLiteral("create_transaction"), 13},
                    {QStringLiteral("order_dangerous_operation"), 15},
                    {QStringLiteral("return_order"), 16},
                    {QStringLiteral("edit_openned_keg"), 17},
                    {QStringLiteral("edit_menu"), 18},
                    {QStringLiteral("crud_invoice"), 19},
                    {QStringLiteral("crud_writeoff"), 20},
                    {QStringLiteral("crud_inventory"), 21},
                    {QStringLiteral("crud_moving"), 23},
                    {QStringLiteral("crud_produce"), 24},
                    {QStringLiteral("continue_without_acquiring"), 25},
                    {QStringLiteral("apply_free_discount"), 26},
                    {QStringLiteral("remove_item"), 27}}
{
}

UserAccessService::~UserAccessService() = default;

UserAccessService::Verdict UserAccessService::verdict(const QString &rights, const QList<int> &codes)
{
    Verdict result = Verdict::Granted;
    for (int code : codes) {
        if (code < 0 || code >= rights.size())
            continue;
        const QChar right = rights.at(code);
        if (right == QLatin1Char('i'))
            result = Verdict::PinRequired;
        else if (right != QLatin1Char('a'))
            return Verdict::Refused;
    }
    return result;
}

QString UserAccessService::currentRights() const
{
    return m_env ? m_env->user.get().access : QString();
}

void UserAccessService::can(QString action, QJSValue cb)
{
    QMutexLocker lock(&m_mutex);
    const QString rights = currentRights();
    const int code = actionCode(action);
    if (code < 0) {
        if (isCallable(cb))
            cb.call({QJSValue(true)});
        KV_LOG(LogCritical, "UserAccessService::can", "[USERACCESS] op=check status=unknown action=" << action);
        return;
    }
    if (rights.isEmpty()) {
        KV_LOG(LogCritical, "UserAccessService::can", "[USERACCESS] op=check status=unknown access=" << action);
        if (isCallable(cb))
            cb.call({QJSValue(tr("Доступ не определен"))});
        return;
    }
    auto request = std::make_unique<Request>();
    request->actionText = action;
    request->callback = cb;
    request->codes = {code};
    replaceRequest(std::move(request));
    switch (verdict(rights, m_request->codes)) {
    case Verdict::Granted: grant(); break;
    case Verdict::Refused: refuse(); break;
    case Verdict::PinRequired: Q_EMIT requestAccess(); break;
    }
}

QFuture<void> UserAccessService::can(QString action)
{
    return can(QStringList{action});
}

QFuture<void> UserAccessService::can(QStringList actions)
{
    QMutexLocker lock(&m_mutex);
    const QString rights = currentRights();
    const QString text = actions.join(QStringLiteral(", "));
    QList<int> codes;
    for (const QString &action : actions) {
        const int code = actionCode(action);
        if (code < 0) {
            KV_LOG(LogCritical, "UserAccessService::can", "[USERACCESS] op=check status=unknown action=" << action);
            return failedCheck();
        }
        codes << code;
    }
    if (rights.isEmpty()) {
        KV_LOG(LogCritical, "UserAccessService::can", "[USERACCESS] op=check status=unknown access=" << text);
        return failedCheck();
    }
    auto request = std::make_unique<Request>();
    request->actionText = text;
    request->codes = codes;
    request->promise = std::make_unique<QPromise<void>>();
    request->promise->start();
    const QFuture<void> future = request->promise->future();
    replaceRequest(std::move(request));
    switch (verdict(rights, codes)) {
    case Verdict::Granted: grant(); break;
    case Verdict::Refused: refuse(); break;
    case Verdict::PinRequired: Q_EMIT requestAccess(); break;
    }
    return future;
}

bool UserAccessService::pinCodeAccess(QString pin)
{
    QMutexLocker lock(&m_mutex);
    if (!m_request)
        return false;
    // Through the terminal's bound on PIN guesses: during its wait no PIN is compared.
    const User user = m_users ? m_pinAttempts.check(*m_users, pin, "user_access").user : User();
    if (user.isValid()) {
        KV_LOG(LogDebug, "UserAccessService::pinCodeAccess",
               "[USERACCESS] op=impersonate user=" << user.firstname << " " << user.lastname);
        if (verdict(user.access, m_request->codes) == Verdict::Granted) {
            KV_LOG(LogDebug, "UserAccessService::pinCodeAccess",
                   "[USERACCESS] op=impersonate result=grant action=" << m_request->actionText);
            grant();
            return true;
        }
    }
    KV_LOG(LogWarning, "UserAccessService::pinCodeAccess",
           "[USERACCESS] op=impersonate result=deny action=" << m_request->actionText);
    return false;
}

void UserAccessService::reject()
{
    QMutexLocker lock(&m_mutex);
    cancel();
}

void UserAccessService::replaceRequest(std::unique_ptr<Request> request)
{
    cancel();
    m_request = std::move(request);
}

void UserAccessService::grant()
{
    if (!m_request || m_request->settled)
        return;
    m_request->settled = true;
    if (m_request->promise)
        m_request->promise->finish();
    if (isCallable(m_request->callback))
        m_request->callback.call({QJSValue(false)});
}

void UserAccessService::refuse()
{
    if (!m_request || m_request->settled)
        return;
    m_request->settled = true;
    if (m_request->promise) {
        m_request->promise->setException(AppException());
        m_request->promise->finish();
    }
    if (isCallable(m_request->callback))
        m_request->callback.call({QJSValue(tr("Нет доступа"))});
}

// A request that ends without a grant answers its callback as refused, so a
// caller waiting on it is never left hanging.
void UserAccessService::cancel()
{
    if (!m_request || m_request->settled)
        return;
    m_request->settled = true;
    if (m_request->promise) {
        m_request->promise->future().cancel();
        m_request->promise->finish();
    }
    if (isCallable(m_request->callback))
        m_request->callback.call({QJSValue(tr("Нет доступа"))});
}

bool UserAccessService::accessTo(const QString &action) const
{
    const int code = actionCode(action);
    if (code < 0) {
        KV_LOG(LogCritical, "UserAccessService::accessTo", "[USERACCESS] op=check status=unknown action=" << action);
        return false;
    }
    return actionAllowed(code);
}

bool UserAccessService::accessTo(int code) const
{
    if (!knownAction(code)) {
        KV_LOG(LogCritical, "UserAccessService::accessTo", "[USERACCESS] op=check status=unknown action=" << code);
        return false;
    }
    return actionAllowed(code);
}

bool UserAccessService::accessExplicitlyTo(const QString &action) const
{
    const int code = actionCode(action);
    if (code < 0) {
        KV_LOG(LogCritical, "UserAccessService::accessExplicitlyTo",
               "[USERACCESS] op=check status=unknown action=" << action);
        return false;
    }
    return heldOutright(code);
}

bool UserAccessService::viewTo(const QString &view) const
{
    const int code = viewCode(view);
    if (code < 0) {
        KV_LOG(LogCritical, "UserAccessService::viewTo", "[USERACCESS] op=viewCheck status=unknown view=" << view);
        return false;
    }
    return heldOutright(code);
}

bool UserAccessService::viewTo(int code) const
{
    if (!m_viewCodes.values().contains(code)) {
        KV_LOG(LogCritical, "UserAccessService::viewTo", "[USERACCESS] op=viewCheck status=unknown view=" << code);
        return false;
    }
    return heldOutright(code);
}

bool UserAccessService::knownAction(int code) const
{
    return m_actionCodes.values().contains(code);
}

// Only 'a' and 'i' grant at once; past the end of the string grants as well.
bool UserAccessService::actionAllowed(int code) const
{
    const QString rights = currentRights();
    if (rights.isEmpty())
        return false;
    if (code >= rights.size())
        return true;
    const QChar right = rights.at(code);
    return right == QLatin1Char('a') || right == QLatin1Char('i');
}

// The position names the right with 'a': what a view needs, and an action that cannot be undone.
bool UserAccessService::heldOutright(int code) const
{
    const QString rights = currentRights();
    return code < rights.size() && rights.at(code) == QLatin1Char('a');
}
