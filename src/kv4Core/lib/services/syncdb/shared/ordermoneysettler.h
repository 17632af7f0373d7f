#pragma once

#include "services/mathcore/ordercontent.h"
#include "services/syncdb/shared/storedorders.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class AppEnv;
class LogicService;
class MathCoreService;
struct DiscountRule;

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
    // `env` may be null: nothing is journalled then. Nothing of this
    // terminal's catalogue is read: the order's rule comes from its row
    // (ReceiptRule::of), a line's limit and reward rule from the line
    // (LinePricing), so terminals whose catalogues differ settle alike.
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
    // order, or one with a paid or fiscal receipt, is left as it is (as the
    // flows refuse to change it), but for a paid or closed order that the
    // merge joined with a version of it that did not know so: its rule, the
    // settled version's, is spread again over its lines. The orders' records are read in a few
    // statements for each StoredOrders::Batch of them (StoredOrders), a batch
    // let go before the next is read. Returns the tables written.
    QSet<QString> settle(const QStringList &orders, const QHash<QString, QSet<QString>> &rewrite) const;
    // Whether the money of the order `content` holds may still change:
    // neither it nor a live receipt of it is paid, closed, fiscal or removed.
    static bool mayChange(const OrderContent &content);

private:
    // The records a settle writes, by table.
    struct Changes
    {
        QList<Order> orders;
        QList<Receipt> receipts;
        QList<ReceiptItem> items;
        QList<ReceiptItemRecipeChange> recipe_changes;
        // The stored version ("updated_at") of each record above, by table and uuid.
        QHash<QString, QHash<QString, qint64>> stored;
    };
    // Spreads the rule of one stored order again (see settle); adds what
    // differs to `changes`, its uuids to `written`.
    void settleOrder(const StoredOrders::Held &held, const QHash<QString, QSet<QString>> &rewrite, Changes *changes,
                     QSet<QString> *written) const;
    // Staff are told, once, when this terminal's flows added any of the
    // records `crossed` of `order`: added after their receipt was paid
    // elsewhere (PaidBill, OwnLines).
    void tellCrossed(const QString &order, const QStringList &crossed) const;
    // Room in `changes` for every line of the orders `held`.
    static void reserveFor(const QHash<QString, StoredOrders::Held> &held, Changes *changes);
    // A receipt removed (one version of it) while a line of it stayed live
    // (another terminal added it) is live again: its lines' money counts.
    void reviveReceipts(OrderContent &content) const;
    // The order's rule spread again over the content (taken off when none).
    void spreadRule(OrderContent &content) const;
    // Each live line's money taken again from the records the merge kept:
    // its modifiers are those live now (a line with any is a line with
    // modifiers), a reward is priced again with them under the promotion
    // rule the line keeps, and its total is its amount less its own discount (at most the
    // amount) and its share (at most what is left): never below zero.
    // A line whose records were merged from versions that knew different
    // modifiers adds up again; one that added up is left as it was. With
    // `only`, the lines it names alone.
    void retotalLines(OrderContent &content, const QSet<QString> *only = nullptr) const;
    // Prices the live reward `item` of `content` under its promotion's `rule`.
    void priceReward(OrderContent &content, ReceiptItem &item, const DiscountRule &rule) const;
    // Adds the records of `settled` that differ from `stored` or that
    // `rewrite` names to `into`, their uuids to `written`.
    static void collect(OrderContent &&settled, const OrderContent &stored,
                        const QHash<QString, QSet<QString>> &rewrite, Changes *into, QSet<QString> *written);

    AppEnv *m_env = nullptr;
    LogicService *m_logic = nullptr;
    const MathCoreService &m_math;
};
