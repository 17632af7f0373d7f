#pragma once

#include "entities/order.h"
#include "services/env/envvariable.h"

class AppCore;
class ENVService;

// This terminal's selected order: the order its screens show and a local run
// that names no order acts on. Anyone may make an order the selected one;
// reading it takes a key that only these hold: the flow machinery's one
// resolution of the order a run acts on and the selecting flows
// (FlowSelection), the core when it names the order of a run it asks of the
// master (AppCore), and the refresh of the selected order after a change
// (ENVService). A service, rule or calculation receives the order it is asked
// about and cannot read the selection, so it never judges another order than
// the one a run names.
class SelectedOrder
{
public:
    class Key
    {
        Key() = default;
        friend class AppCore;
        friend class ENVService;
        friend struct FlowSelectionKey;
        // The tests' reader (tests/support).
        friend struct SelectionTestKey;
    };

    void set(const Order &order) { m_order.set(order); }
    Order get(Key) const { return m_order.get(); }
    // The variable itself, for a refresh that stores only over the version it read.
    EnvVariable<Order> &variable(Key) { return m_order; }
    // Announces a change of the selection (which order, not read here).
    PrivateEnvVariable &changes() { return m_order; }

private:
    EnvVariable<Order> m_order;
};
