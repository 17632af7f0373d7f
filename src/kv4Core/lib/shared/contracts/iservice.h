#pragma once

#include "shared/contracts/pushtype.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>

// The answer to a yes/no question put to the user: true when the user agrees.
using RequestCallback = std::function<void(bool)>;
Q_DECLARE_METATYPE(RequestCallback)

// The base of every service: started by `run`, stopped by `stop`; both may be
// called again. A service talks to the user through the core with three signals:
// an error to show, a push message (thinned by the core unless forced) and a
// yes/no question whose callback receives the answer.
class IService : public QObject
{
    Q_OBJECT
public:
    explicit IService(QObject *parent = nullptr) : QObject(parent) { registerSignalTypes(); }
    ~IService() override = default;

Q_SIGNALS:
    void error(QString title, QString message);
    void push(PushType type, QString log, bool force = false);
    void request(QString title, QString message, std::function<void(bool)> callback);

public Q_SLOTS:
    virtual void run() = 0;
    virtual void stop() = 0;

private:
    static void registerSignalTypes()
    {
        static const bool registered = [] {
            qRegisterMetaType<PushType>("PushType");
            qRegisterMetaType<RequestCallback>("std::function<void(bool)>");
            return true;
        }();
        Q_UNUSED(registered);
    }
};
