#include "client.h"

QString Client::tableName() const { return QStringLiteral("client"); }
