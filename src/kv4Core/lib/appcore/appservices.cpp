#include "appservices.h"

#include "logic/logicservice.h"
#include "services/db/dbservice.h"
#include "services/crashdump/crashdumpservice.h"
#include "services/devices/acquiringservice.h"
#include "services/devices/cashdrawservice.h"
#include "services/devices/codecheckservice.h"
#include "services/devices/docsinboxegaisservice.h"
#include "services/devices/docsinboxmarkingservice.h"
#include "services/devices/fiscalkktservice.h"
#include "services/devices/kktservice.h"
#include "services/devices/orderscreenappservice.h"
#include "services/devices/printservice.h"
#include "services/devices/scaleservice.h"
#include "services/devices/scanservice.h"
#include "services/env/envservice.h"
#include "services/kvapi/ipointservice.h"
#include "services/logs/ilogservice.h"
#include "services/maxagecheck/maxagecheckservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/rotationdb/rotationdbservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/updater/updateterminalservice.h"
#include "services/useraccess/businessaccessservice.h"
#include "services/useraccess/useraccessservice.h"

QList<IService *> AppServices::all() const
{
    return {dbService,          envService,        backSyncDBService, kktService,
            printService,       cashdrawService,   fiscalKktService,  codeCheckService, rotationDBService,
            logService,         pointService,       mathCoreService,   scanService,       scaleService,
            acquiringService,   businessAccessService, userAccessService, crashDumpService, logicService,
            docsInBoxEgaisService, docsInBoxMarkingService, orderScreenAppService, updateTerminalService,
            localSyncDBService, maxAgeCheckService};
}
