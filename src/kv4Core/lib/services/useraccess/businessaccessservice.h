#pragma once

#include "shared/contracts/iservice.h"
#include "services/useraccess/accessresult.h"

#include <QHash>
#include <QJSValue>
#include <QVariant>

class AppEnv;
class LogicService;
class Order;
class QJsonObject;

// Answers whether a business action may run now, and why not. Every check reads
// the rows it needs at the moment it runs, the current shifts among them
// (CurrentRows: the stored rows, not the environment's copies, which follow a
// commit); nothing is cached. An order rule judges the order its argument
// names, never this terminal's selection: without a uuid it judges no order. It runs on the caller's thread and waits there for its queries (on
// a pool thread they run inside the caller's transaction). A query that fails
// inside a rule is logged and answers "refused" with the failure's text, so no
// exception leaves `check`, `can` or `accessTo`.
class BusinessAccessService : public IService
{
    Q_OBJECT
public:
    enum Action {
        OpenShift = 0,
        CloseShift = 1,
        CreateTransaction = 2,
        OpenPersonalShift = 3,
        ClosePersonalShift = 4,
        RemoveOrder = 5,
        EditOrder = 6,
        PrintedPredcheck = 7,
        EditAfterCorrection = 8,
        CreateOrder = 9,
        PayOrder = 10,
        // Has no name: asked by code only.
        ClientUnique = 11,
        UndoDiscountReceipt = 12,
        UndoDiscountItem = 13,
        NeedDeletedReasonForReceiptItem = 14,
        ApplyReadyDiscount = 15
    };

    BusinessAccessService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    // The verdict of the rule of `code` on `arg`: a JSON object for codes 2, 11
    // and 15, an order uuid for 5, 6, 7, 8, 10 and 12, an item uuid for 13, a
    // map for 14; the others ignore it. An unknown code is refused with "Неизвестное действие".
    AccessResult check(int code, const QVariant &arg) const;

public Q_SLOTS:
    // Calls `cb` once, before returning: with false when `action` is allowed,
    // with the refusal text otherwise. The rule sees an empty argument.
    void can(QString action, QJSValue cb);
    // True when `action` is allowed now (empty argument).
    bool accessTo(QString action);
    void run() override {}
    void stop() override {}

private:
    AccessResult checkByName(const QString &action) const;
    AccessResult runRule(int code, const QVariant &arg) const;

    // Shifts, transactions and order creation.
    AccessResult openShift() const;
    AccessResult closeShift() const;
    AccessResult createTransaction(const QJsonObject &arg) const;
    AccessResult openPersonalShift() const;
    AccessResult closePersonalShift() const;
    AccessResult createOrder() const;

    // Orders, receipts and discounts.
    AccessResult removeOrder(const QString &uuid) const;
    AccessResult editOrder(const QString &uuid) const;
    AccessResult printedPredcheck(const QString &uuid) const;
    AccessResult editAfterCorrection(const QString &uuid) const;
    AccessResult undoDiscountReceipt(const QString &uuid) const;
    AccessResult undoDiscountItem(const QString &uuid) const;
    AccessResult needDeletedReason(const QVariantMap &arg) const;
    AccessResult applyReadyDiscount(const QJsonObject &schedule) const;
    // Refuses a paid full receipt or an unpaid printed one among the order's payment receipts.
    AccessResult receiptTest(const QString &orderUuid) const;
    // The stored order `uuid` names; a default order (no order) for an empty uuid.
    Order orderInQuestion(const QString &uuid) const;

    // Payment and clients.
    AccessResult payOrder(const QString &uuid) const;
    AccessResult clientUnique(const QJsonObject &arg) const;

    bool isMaster() const;
    bool generalShiftClosed() const;

    static AccessResult allowed();
    static AccessResult refused(const QString &message);

    AppEnv *m_env = nullptr;
    LogicService *m_logic = nullptr;
    QHash<QString, int> m_actions;
};
