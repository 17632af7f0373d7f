#pragma once

// Content comparison of two records straight on their members: the entity's
// fixed list of member pointers names what is compared (every property but
// those its sameContent leaves out, the uuid and the creation time), with no
// read through the property system, so that records compared by the
// thousand (an order's records in a merge's settle) cost little. Texts
// compare as strings (a null text equals an empty one), numbers by value (a
// NaN equals nothing, 0 equals -0).
namespace MemberCompare {

template <auto... Members, typename T>
bool alike(const T &a, const T &b)
{
    return ((a.*Members == b.*Members) && ...);
}

} // namespace MemberCompare
