#include "useraccessservice.h"

#include "appcore/appenv.h"
#include "shared/logmessage.h"

#include <QHash>

namespace {

const QHash<QString, int> &actionCodes()
{
    static const QHash<QString, int> codes{
        {"open_shift", 0},          {"close_shift", 1},          {"open_personal_shift", 2},
        {"remove_db", 6},           {"exit_from_app", 7},        {"create_order", 8},
        {"edit_order", 9},          {"remove_order", 10},        {"payment_order", 11},
        {"interaction_with_devices", 12}, {"create_transaction", 13}, {"order_dangerous_operation", 15},
        {"return_order", 16},       {"edit_openned_keg", 17},    {"edit_menu", 18},
        {"crud_invoice", 19},       {"crud_writeoff", 20},       {"crud_inventory", 21},
        {"crud_moving", 23},        {"crud_produce", 24},        {"continue_without_acquiring", 25},
        {"apply_free_discount", 26}, {"remove_item", 27},
    };
    return codes;
}

const QHash<QString, int> &viewCodes()
{
    static const QHash<QString, int> codes{
        {"view_stats_shifts", 3},   {"view_other_personal_shift", 4}, {"view_other_receipt", 5},
        {"view_transaction", 14},   {"view_warehouse_reports", 22},
    };
    return codes;
}

} // namespace

QString UserAccessService::rights() const
{
    return m_env ? m_env->user.get().access : QString();
}

bool UserAccessService::accessTo(const QString &action) const
{
    const auto code = actionCodes().constFind(action);
    if (code == actionCodes().constEnd()) {
        KV_LOG(LogCritical, "UserAccessService::accessTo", "[USERACCESS] op=check status=unknown action=" << action);
        return false;
    }
    const QString access = rights();
    if (access.isEmpty())
        return false;
    return *code >= access.size() || access.at(*code) != QLatin1Char('d');
}

bool UserAccessService::viewTo(const QString &view) const
{
    const auto code = viewCodes().constFind(view);
    if (code == viewCodes().constEnd()) {
        KV_LOG(LogCritical, "UserAccessService::viewTo", "[USERACCESS] op=viewCheck status=unknown view=" << view);
        return false;
    }
    const QString access = rights();
    return *code < access.size() && access.at(*code) == QLatin1Char('a');
}
