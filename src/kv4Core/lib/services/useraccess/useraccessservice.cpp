#include "useraccessservice.h"

#include "appcore/appenv.h"
#include "shared/logmessage.h"

namespace {

QHash<QString, int> actionCodes()
{
    return {
        {QStringLiteral("open_shift"), 0},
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
        {QStringLiteral("remove_item"), 27},
    };
}

} // namespace

UserAccessService::UserAccessService(AppEnv *env, QObject *parent)
    : IService(parent), m_env(env), m_actionCodes(actionCodes())
{
}

bool UserAccessService::accessTo(const QString &action) const
{
    const auto code = m_actionCodes.constFind(action);
    if (code == m_actionCodes.constEnd()) {
        KV_LOG(LogCritical, "UserAccessService::accessTo", "[USERACCESS] op=check status=unknown action=" << action);
        return false;
    }
    return accessTo(*code);
}

bool UserAccessService::accessTo(int code) const
{
    if (std::find(m_actionCodes.cbegin(), m_actionCodes.cend(), code) == m_actionCodes.cend()) {
        KV_LOG(LogCritical, "UserAccessService::accessTo", "[USERACCESS] op=check status=unknown action=" << code);
        return false;
    }
    const QString access = m_env ? m_env->user.get().access : QString();
    if (access.isEmpty())
        return false;
    return code >= access.size() || access.at(code) != QLatin1Char('d');
}
