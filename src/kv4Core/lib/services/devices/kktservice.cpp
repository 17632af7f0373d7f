#include "kktservice.h"

namespace Kkt {

Service::Service(QObject *parent) : AbstractService(parent)
{
    qRegisterMetaType<QList<KktTask>>();
    qRegisterMetaType<QSet<int>>();
}

} // namespace Kkt
