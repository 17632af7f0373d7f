#pragma once

#include "shared/scopetrace.h"

#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QString>

class AcquiringService;
class AppEnv;
class BusinessAccessService;
class UserAccessService;
struct AppServices;
namespace Kkt {
class Service;
}
namespace Printing {
class PrintService;
}

// A payment command: a named piece of work with an undo, run by whoever holds
// it. No journal and no registry: `up` and `down` do all the work themselves.
// A command must outlive the futures of its `up` and `down`.
class IPaymentCommand
{
public:
    IPaymentCommand(AppEnv *env, AppServices services, QJsonObject params, QString name);
    virtual ~IPaymentCommand();

    virtual QFuture<QList<QJSValue>> up() = 0;
    virtual QFuture<QList<QJSValue>> down() = 0;
    virtual QString name() const = 0;

protected:
    AppEnv *env = nullptr;
    UserAccessService *userAccessService = nullptr;
    BusinessAccessService *businessAccessService = nullptr;
    Kkt::Service *kktService = nullptr;
    Printing::PrintService *printService = nullptr;
    AcquiringService *acquiringService = nullptr;
    QString commandName;
    ScopeTrace trace;
};
