#pragma once

#include "appcore/appenv.h"

// The tests' key to the selection, which the services and rules never hold.
struct SelectionTestKey
{
    static SelectedOrder::Key key() { return {}; }
};

// This terminal's selected order, as a test reads it.
inline Order selectedIn(const AppEnv &env)
{
    return env.selectedOrder.get(SelectionTestKey::key());
}
