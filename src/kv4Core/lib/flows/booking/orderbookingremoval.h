#pragma once

#include <QString>

class AppEnv;
class LogicService;

// What becomes of an order's table booking when the order is removed, softly
// or outright: the booking and its live table links are cancelled (deleted_at
// and updated_at set to the booking tables' time) and journalled, so the
// tables are free again here, on the peers and at the back office. Runs inside
// the removal's transaction, on its thread; a booking already cancelled stays
// as it is.
class OrderBookingRemoval
{
public:
    OrderBookingRemoval() = delete;

    // Whether a booking was cancelled.
    static bool cancel(AppEnv *env, LogicService &logic, const QString &orderUuid);
};
