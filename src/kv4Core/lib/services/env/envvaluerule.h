#pragma once

#include "iconfig.h"

#include <type_traits>

class SyncEntityV2;

// Decides whether a new value of an environment variable differs from the held
// one. Configuration records and replicated records compare by their whole JSON
// form; everything else by `==`, which for the entities held here compares every
// field. A record's update time alone never decides: it counts whole seconds, so
// a shift opened and closed within one second keeps it, and what staff see (the
// closed and deleted marks, the dates, the names) must still count as a change.
template <typename T>
struct EnvValueRule
{
    static bool differs(const T &held, const T &incoming)
    {
        if constexpr (std::is_base_of_v<IConfig, T> || std::is_base_of_v<SyncEntityV2, T>)
            return held.toJson() != incoming.toJson();
        else
            return !(held == incoming);
    }
};
