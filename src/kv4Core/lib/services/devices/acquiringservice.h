#pragma once

#include "iacquiringservice.h"

#include <QJSValue>

// Card acquiring is not part of this edition: nothing runs, nothing is emitted.
class AcquiringService : public IAcquiringService
{
    Q_OBJECT
public:
    explicit AcquiringService(QObject *parent = nullptr) : IAcquiringService(parent) {}

Q_SIGNALS:
    void pushMessage(QString action, int amount, QString body);
    void closeDialog();
    void pushCodeInput();
    void print(QString slip);

public Q_SLOTS:
    void run() override {}
    void stop() override {}
    // The callback is not called.
    void runActions(QString uuid, QString type, QJSValue cb) { Q_UNUSED(uuid) Q_UNUSED(type) Q_UNUSED(cb) }
    void callBack(QString code) { Q_UNUSED(code) }
};
