#include "flowrights.h"

#include "services/useraccess/useraccessservice.h"
#include "shared/textexception.h"

#include <QCoreApplication>

void requireFlowRight(const UserAccessService *rights, const QString &action)
{
    if (!rights || !rights->accessTo(action))
        throw TextException(QCoreApplication::translate("FlowRights", "Недостаточно прав"), action);
}
