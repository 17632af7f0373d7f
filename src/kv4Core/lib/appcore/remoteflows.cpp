#include "remoteflows.h"

#include <QSet>

bool isRemoteFlowAllowed(const QString &flowName)
{
    // Bookings (which talk to the back office), kegs, the stop list and
    // favourites are kept off: each terminal runs them for its own user, and
    // their results reach the others through the journal.
    static const QSet<QString> allowed{
        // Orders and their statuses.
        QStringLiteral("order_status"),
        QStringLiteral("receipt_item_status"),
        QStringLiteral("create_order"),
        QStringLiteral("select_order"),
        QStringLiteral("reset_selected_order"),
        QStringLiteral("change_parameters_order_flow"),
        QStringLiteral("change_delivery_order_status_flow"),
        QStringLiteral("clear_order"),
        QStringLiteral("remove_order"),
        // Receipt items.
        QStringLiteral("create_receipt_item"),
        QStringLiteral("up_receipt_item_qty"),
        QStringLiteral("down_receipt_item_qty"),
        QStringLiteral("change_receipt_item_bulk_qty"),
        QStringLiteral("change_receipt_item_comment"),
        QStringLiteral("change_receipt_item_recipe"),
        QStringLiteral("change_free_price_item"),
        // Receipt discounts.
        QStringLiteral("change_discount_receipt"),
        QStringLiteral("change_discount_receipt_item"),
        QStringLiteral("change_free_discount_receipt"),
        QStringLiteral("change_free_discount_receipt_item"),
        QStringLiteral("undo_discount_receipt"),
        QStringLiteral("undo_discount_item"),
    };
    return allowed.contains(flowName);
}
