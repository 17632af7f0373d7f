#pragma once

#include "shared/contracts/iservice.h"

class AppEnv;
class MarkCode;
class Menu;

// The marking-code check service of the device family.
class ICodeCheckService : public IService
{
    Q_OBJECT
public:
    ICodeCheckService(AppEnv *env, QObject *parent = nullptr) : IService(parent), env(env) {}

    // True for goods that carry a marking code: the payment object of that id
    // has system code 31 or 33. Never at a point that sells as a restaurant
    // ("is_horeca"), nor without an environment.
    bool isMarkedGoods(int kktPaymentObjectId) const;
    // True when the scanned code has no serial while the menu position sells
    // marked goods: the full DataMatrix code must be scanned.
    bool needsMarkCodeScan(const Menu &menu, const MarkCode &code) const;

protected:
    AppEnv *env = nullptr;
};
