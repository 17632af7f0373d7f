#pragma once

#include "entities/order.h"
#include "entities/shift.h"
#include "entities/user.h"
#include "envvaluerule.h"

// A shift is another shift when its uuid or its update time differs.
template <>
struct EnvValueRule<Shift>
{
    static bool differs(const Shift &held, const Shift &incoming)
    {
        return held.uuidValue() != incoming.uuidValue() || held.updatedAtValue() != incoming.updatedAtValue();
    }
};

// A user is another user when its id or its update time differs.
template <>
struct EnvValueRule<User>
{
    static bool differs(const User &held, const User &incoming)
    {
        return held.id != incoming.id || held.updated_at != incoming.updated_at;
    }
};

// An order differs when its update time or any of its fields differs.
template <>
struct EnvValueRule<Order>
{
    static bool differs(const Order &held, const Order &incoming)
    {
        return held.updatedAtValue() != incoming.updatedAtValue() || !(held == incoming);
    }
};
