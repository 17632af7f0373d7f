#include "promotioncounterwrite.h"

#include "entities/nplusonetoclient.h"
#include "entities/receiptitem.h"
#include "repos/entityrepo.h"
#include "services/mathcore/mathcoreservice.h"

void movePromotionCounters(MathCoreService *math, const QString &clientUuid, const QList<ReceiptItem> &items,
                           int sign)
{
    const QList<NPlusOneToClient> rows = math->nPlusOneToClients(clientUuid, items, sign);
    if (!rows.isEmpty())
        EntityRepo::insert(rows).waitForFinished();
}
