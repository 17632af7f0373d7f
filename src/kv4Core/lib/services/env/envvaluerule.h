#pragma once

#include "iconfig.h"

#include <type_traits>

// Decides whether a new value of an environment variable differs from the held
// one: configuration records by their JSON form, everything else by `==`.
// Entities that compare by a few fields specialise it.
template <typename T>
struct EnvValueRule
{
    static bool differs(const T &held, const T &incoming)
    {
        if constexpr (std::is_base_of_v<IConfig, T>)
            return held.toJson() != incoming.toJson();
        else
            return !(held == incoming);
    }
};
