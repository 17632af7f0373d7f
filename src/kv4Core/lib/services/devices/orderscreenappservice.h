#pragma once

#include "shared/contracts/iservice.h"
#include "orderscreenappdevice.h"

#include <QJsonObject>

// The companion order-screen application is not served in this edition.
class OrderScreenAppService : public IService
{
    Q_OBJECT
public:
    explicit OrderScreenAppService(QObject *parent = nullptr) : IService(parent) {}

public Q_SLOTS:
    void run() override {}
    void stop() override {}
    void onIsConnectedChanged(OrderScreenAppDevice *device) { Q_UNUSED(device) }
    void onFailedConnection(OrderScreenAppDevice *device) { Q_UNUSED(device) }
    void onSendItemsToClientApps(QJsonObject content) { Q_UNUSED(content) }
    void sendLogoToClientApps() {}
};
