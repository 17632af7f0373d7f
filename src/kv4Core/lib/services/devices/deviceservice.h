#pragma once

#include "shared/contracts/iservice.h"

#include <QFuture>
#include <QJSValue>

// The device test service. It runs no test and never runs the SQL it is handed.
class DeviceService : public IService
{
    Q_OBJECT
public:
    explicit DeviceService(QObject *parent = nullptr) : IService(parent) {}

public Q_SLOTS:
    void run() override {}
    void stop() override {}
    // The callback is not called.
    void launchTest(QJSValue cb) { Q_UNUSED(cb) }
    // A finished future; the query is not run.
    QFuture<void> executeSqlQuery(QString query)
    {
        Q_UNUSED(query)
        return QtFuture::makeReadyFuture();
    }
};
