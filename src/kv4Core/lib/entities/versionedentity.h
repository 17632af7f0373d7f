#pragma once

// The entities of the versioned tables: the records every terminal of a point
// and the back office merge by the one order of versions (see VersionOrder).
// A change this terminal makes to one of them is written only through
// EntityRepo::insertChange, which makes it a later version than the one it
// replaces; the plain insert does not take them.
class Order;
class Receipt;
class ReceiptItem;
class ReceiptItemStatusAt;
class ReceiptPayment;
class ReceiptItemRecipeChange;

template <typename T>
inline constexpr bool isVersionedEntity = false;
template <>
inline constexpr bool isVersionedEntity<Order> = true;
template <>
inline constexpr bool isVersionedEntity<Receipt> = true;
template <>
inline constexpr bool isVersionedEntity<ReceiptItem> = true;
template <>
inline constexpr bool isVersionedEntity<ReceiptItemStatusAt> = true;
template <>
inline constexpr bool isVersionedEntity<ReceiptPayment> = true;
template <>
inline constexpr bool isVersionedEntity<ReceiptItemRecipeChange> = true;

template <typename T>
concept VersionedEntity = isVersionedEntity<T>;
