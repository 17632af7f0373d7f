#include "entitymodel.h"

#include "shared/appexception.h"
#include "shared/logmessage.h"

EntityModel::EntityModel(QObject *parent) : QAbstractListModel(parent) {}

EntityModel::~EntityModel() = default;

void EntityModel::logFailure(const char *function, const char *op, const AppException &e) const
{
    QByteArray tag(metaObject()->className());
    if (tag.endsWith("Model"))
        tag.chop(5);
    tag = tag.toUpper();
    KV_LOG(LogCritical, function,
           "[MODEL][" << tag.constData() << "] op=" << op << " status=error msg=" << e.text()
                      << " desc=" << e.description());
}
