#include "orderstatuses.h"

QStringList OrderStatuses::names()
{
    return {QStringLiteral("created"),   QStringLiteral("production"), QStringLiteral("preparation"),
            QStringLiteral("produced"),  QStringLiteral("to_client"),  QStringLiteral("packaged"),
            QStringLiteral("given"),     QStringLiteral("closed")};
}
