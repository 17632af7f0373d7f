#include "kkttaskraw.h"

QString KktTaskRaw::tableName() const { return QStringLiteral("kkt_task_raw"); }
