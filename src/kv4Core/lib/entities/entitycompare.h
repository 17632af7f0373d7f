#pragma once

#include <initializer_list>

class SyncEntityV2;

// Content comparison of two records of one entity type: every property, the
// uuid and the creation time, but never the update time or the change mask.
namespace EntityCompare {

// Equal in every field except updated_at, the change mask and the properties named in `skip`.
// Texts compare as strings (null equals empty), numbers by value (a NaN equals nothing).
bool sameContent(const SyncEntityV2 &a, const SyncEntityV2 &b, std::initializer_list<const char *> skip = {});

} // namespace EntityCompare
