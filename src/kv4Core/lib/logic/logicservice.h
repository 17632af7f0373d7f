#pragma once

#include "appcore/iservice.h"
#include "logic/clientlogic.h"
#include "logic/kegactionlogic.h"
#include "logic/keglogic.h"
#include "logic/orderlogic.h"
#include "logic/receiptitemlogic.h"
#include "logic/receiptitemstatusatllogic.h"
#include "logic/receiptlogic.h"
#include "logic/receiptpaymentlogic.h"

class AppEnv;

// Hands out the query objects. Every accessor only stores its argument in a
// new query object and runs nothing; run and stop do nothing.
class LogicService : public IService
{
    Q_OBJECT
public:
    explicit LogicService(AppEnv *env = nullptr, QObject *parent = nullptr);

    ClientLogic clientLogic(const QString &uuid) const { return ClientLogic(uuid); }
    KegLogic kegLogic(const QString &uuid) const { return KegLogic(uuid); }
    KegActionLogic kegActionLogic(const QString &uuid) const { return KegActionLogic(uuid); }
    OrderLogic orderLogic(const QString &uuid) const { return OrderLogic(uuid); }
    ReceiptLogic receiptLogic(const QString &uuid) const { return ReceiptLogic(uuid); }
    ReceiptItemLogic receiptItemLogic(const QString &uuid) const { return ReceiptItemLogic(uuid); }
    ReceiptItemStatusAtlLogic receiptItemStatusAtlLogic(const QString &uuid) const
    {
        return ReceiptItemStatusAtlLogic(uuid);
    }
    ReceiptPaymentLogic receiptPaymentLogic(const QString &uuid) const { return ReceiptPaymentLogic(uuid); }

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    AppEnv *m_env = nullptr;
};
