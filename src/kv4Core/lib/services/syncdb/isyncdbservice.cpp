/*
 * Supplies an already finished default future, so waiting on it never blocks.
 */
#include "isyncdbservice.h"

#include <QFuture>

QFuture<QJsonObject> ISyncDBService::httpRequestFuture(const QJsonObject &)
{
    return QtFuture::makeReadyFuture(QJsonObject());
}
