#pragma once

#include "appcore/iflow.h"

class IPointService;
class WaiterConfig;

// "auth_qr": sets a waiter terminal up from a decoded QR payload naming its
// serving terminal ("host_ip", "port", "user_id", "ip_hosts"). The address
// must lie in one of this machine's own subnets (or be the loopback); the
// waiter configuration is stored (unless a user is bound already), the
// terminal id is locked and the login is announced, which starts the
// synchronisation. The "host_ip" "demodata" loads the demo restaurant instead,
// only into a database without staff or shifts.
//
// Answers [false]; otherwise ["Не удалось подключиться к серверу.", why]. The
// body runs on the global pool.
class AuthQRFlow : public IFlow
{
public:
    AuthQRFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    QList<QJSValue> body();
    QList<QJSValue> demoPath();
    QList<QJSValue> serverPath();
    // Locks the terminal id, takes the configuration and announces the login,
    // in that order on the environment's thread.
    void signIn(const WaiterConfig &config);

    IPointService *pointService = nullptr;
};
