#include "ipaymentcommand.h"

#include "appcore/appservices.h"

IPaymentCommand::IPaymentCommand(AppEnv *env, AppServices services, QJsonObject params, QString name)
    : env(env), userAccessService(services.userAccessService),
      businessAccessService(services.businessAccessService), kktService(services.kktService),
      printService(services.printService), acquiringService(services.acquiringService),
      commandName(std::move(name)), trace(commandName.toLocal8Bit().constData(), "run", 0)
{
    Q_UNUSED(params);
}

IPaymentCommand::~IPaymentCommand() = default;
