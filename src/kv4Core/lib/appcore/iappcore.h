#pragma once

#include "shared/contracts/flowresult.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QString>

// What the application layer holds of the core: flow dispatch and push messages.
class IAppCore : public QObject
{
    Q_OBJECT
public:
    explicit IAppCore(QObject *parent = nullptr) : QObject(parent) {}

    // Runs the flow registered under `name`; a failing flow's answer arrives as a TextException.
    virtual QFuture<FlowResult> dispatch(const QString &name, const QJsonObject &args) = 0;

Q_SIGNALS:
    void push(int type, QString messasge);
};
