#pragma once

#include "appcore/iservice.h"
#include "entities/order.h"
#include "services/useraccess/accessresult.h"

#include <QJsonObject>
#include <QVariant>

class AppEnv;
class LogicService;

// Answers whether a business action may run now, and why not. It runs on the
// caller's thread and waits there for its queries (on a pool thread they run
// inside the caller's transaction); a failed query leaves `check` as its
// exception. The rules of removing, editing and creating orders and of
// client uniqueness are served;
// any other action is refused as unknown.
class BusinessAccessService : public IService
{
    Q_OBJECT
public:
    enum Action { RemoveOrder = 5, EditOrder = 6, CreateOrder = 9, ClientUnique = 11 };

    BusinessAccessService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    AccessResult check(int code, const QVariant &arg) const;

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    AccessResult removeOrder(const QString &uuid) const;
    AccessResult editOrder(const QString &uuid) const;
    AccessResult createOrder() const;
    // Refuses a client that repeats a stored one's name and birth date, phone,
    // e-mail or card number (the least form of the client rule).
    AccessResult clientUnique(const QJsonObject &client) const;
    // Refuses a paid full receipt or an unpaid printed one among the order's payment receipts.
    AccessResult receiptTest(const QString &orderUuid) const;
    bool shiftClosed() const;

    static AccessResult allowed();
    static AccessResult refused(const QString &message);

    AppEnv *m_env = nullptr;
    LogicService *m_logic = nullptr;
};
