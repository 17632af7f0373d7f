#include "nplusonetoclient.h"

QString NPlusOneToClient::tableName() const { return QStringLiteral("n_plus_one_to_client"); }
