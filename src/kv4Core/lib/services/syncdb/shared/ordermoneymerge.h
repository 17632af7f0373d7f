#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class AppEnv;
class LogicService;
class MathCoreService;

// The one way a merge of incoming rows of the order tables ("order",
// "receipt", "receipt_item", "receipt_item_recipe_change") keeps an order's
// money whole, whichever path brought the rows: a peer's change set, the back
// office's reply, a peer's initial load. The merge joins the two versions of
// each record it compares (MoneyJoin: the later rule, a removal) and names
// here every record its rows carry; `settle` then spreads the rule of each
// order named again over its live lines and writes what differs as this
// terminal's change (OrderMoneySettler), on the caller's connection, inside
// the caller's transaction.
//
// Every terminal computes the same money from the same records, and the
// settle writes nothing once the records agree: the point comes to rest.
// Safe to use from the one thread after another that a pass moves over.
class OrderMoneyMerge
{
public:
    // `env` may be null (nothing is journalled then); with a null `logic` the
    // merge keeps a query provider of its own.
    OrderMoneyMerge(AppEnv *env, LogicService *logic);
    ~OrderMoneyMerge();
    OrderMoneyMerge(const OrderMoneyMerge &) = delete;
    OrderMoneyMerge &operator=(const OrderMoneyMerge &) = delete;

    // Whether the rows of `table` are merged through here.
    static bool covers(const QString &table);

    // Notes records of `table` that the merge's rows named.
    void name(const QString &table, const QString &uuid);
    void name(const QString &table, const QSet<QString> &uuids);
    // Notes a record the merge joined from two versions: written as a version
    // of its own by the settle.
    void joined(const QString &table, const QString &uuid);
    void joined(const QString &table, const QStringList &uuids);
    // The records of `table` noted as joined and not settled yet.
    QSet<QString> joinedRecords(const QString &table) const;

    // The join of two versions of a row of `table` as the back office or a
    // peer's load sends it (column -> value): `winner`, the row that is
    // written, takes what MoneyJoin keeps of `loser`; only the columns the
    // join changed are set. True, and the record noted as joined, when it
    // changed `winner`; a settled order that drops the rule its unsettled
    // loser held is noted as joined too (MoneyJoin::dropsRule).
    bool joinRows(const QString &table, QJsonObject &winner, const QJsonObject &loser);

    // Whether `row`, a version of a record of `table` that loses to `kept`
    // (the stored row, which stays), lacks what MoneyJoin keeps of `kept` (a
    // later rule, a removal, a payment): the sender holds the record without it. Such a
    // record is noted as joined, so that `kept` reaches the sender as a
    // version of its own. It is how a join stored by an earlier pass whose
    // settle was undone (the back office's batches are stored before the
    // reply's end) is still sent when the same rows come again.
    bool noteLacking(const QString &table, const QJsonObject &row, const QJsonObject &kept);

    // Whether anything was named since the last settle.
    bool pending() const;
    // Spreads the rule of every order named again and writes what differs;
    // forgets what was named. Returns the tables written. Throws what the
    // database throws (the caller's transaction is then undone).
    QSet<QString> settle();
    // Forgets what was named (the merge was undone).
    void clear();

private:
    AppEnv *m_env = nullptr;
    LogicService *m_logic = nullptr;
    std::unique_ptr<LogicService> m_ownLogic;
    std::unique_ptr<MathCoreService> m_math;
    mutable QMutex m_mutex;
    QHash<QString, QSet<QString>> m_named;
    QHash<QString, QSet<QString>> m_joined;
};
