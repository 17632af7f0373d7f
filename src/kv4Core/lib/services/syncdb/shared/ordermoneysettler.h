#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class AppEnv;
class LogicService;
class MathCoreService;
class Order;
struct DiscountRule;
struct OrderContent;
class ReceiptItem;

// Makes the money of the orders a merge touched add up again. Records of one
// order merge one by one, so a merge can leave an order whose lines carry
// shares of a rule its row no longer names, or of a sum spread over other
// lines. After a pass, each such order's rule (the one its row holds, which
// the merge took by the rule's own version) is spread again over its live
// lines, exactly as the flows spread it; each record whose money then differs
// from what is stored is written as a change of this terminal (a later
// version, journalled for the peers and the back office). The result depends
// only on the order's records, so every terminal holding the same records
// computes the same money and writes nothing: the point comes to rest.
// Runs inside the pass's transaction, on its thread.
class OrderMoneySettler
{
public:
    // `env` may be null: nothing is journalled then, and the catalogue and
    // menu limits are not known.
    OrderMoneySettler(AppEnv *env, LogicService *logic, const MathCoreService &math);

    // Whether an order's money lives in records of `table`: "order",
    // "receipt", "receipt_item" and "receipt_item_recipe_change".
    static bool holdsMoney(const QString &table);
    // The orders whose records of "order", "receipt", "receipt_item" and
    // "receipt_item_recipe_change" `written` (table -> uuids) names.
    static QStringList ordersOf(const QHash<QString, QSet<QString>> &written);
    // Spreads each order's rule again and writes what differs, and each
    // record `rewrite` (table -> uuids) names whether it differs or not: a
    // record the merge joined from two versions becomes a version of its
    // own. An order whose money cannot be spread (an amount beyond its field)
    // or whose stored records hold a value their fields cannot hold (a number
    // past its range, a fraction, a text: see StoredValues) is logged and
    // left as merged, as is such a joined record; a paid, closed or removed
    // order is left as it is. Returns the tables written.
    QSet<QString> settle(const QStringList &orders, const QHash<QString, QSet<QString>> &rewrite) const;

private:
    // The content of the stored `order`: its row, its "full" receipts, their
    // lines and the lines' recipe changes.
    OrderContent stored(const Order &order) const;
    // A receipt removed (one version of it) while a line of it stayed live
    // (another terminal added it) is live again: its lines' money counts.
    void reviveReceipts(OrderContent &content) const;
    // The content with the order's rule spread again.
    OrderContent settled(const OrderContent &stored) const;
    // Each live line's money taken again from the records the merge kept:
    // its modifiers are those live now (a line with any is a line with
    // modifiers), a reward of a promotion is priced under it again with
    // them, and its total is its amount less its own discount and its share.
    // A line whose records were merged from versions that knew different
    // modifiers adds up again; one that added up is left as it was.
    void retotalLines(OrderContent &content) const;
    // Prices the live reward `item` of `content` under its promotion's `rule`.
    void priceReward(OrderContent &content, ReceiptItem &item, const DiscountRule &rule) const;
    // Writes the records of `settled` that differ from `stored` or that
    // `rewrite` names; adds the tables written to `tables`, the uuids to `written`.
    void write(const OrderContent &settled, const OrderContent &stored, const QHash<QString, QSet<QString>> &rewrite,
               QSet<QString> *tables, QSet<QString> *written) const;

    AppEnv *m_env = nullptr;
    LogicService *m_logic = nullptr;
    const MathCoreService &m_math;
};
