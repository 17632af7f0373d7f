#pragma once

#include <QList>

class AcquiringService;
class BackSyncDBService;
class CashdrawService;
class CodeCheckService;
class CrashDumpService;
class DBService;
class DocsInBoxEgaisService;
class DocsInBoxMarkingService;
class ENVService;
class FiscalKktService;
class IPointService;
class ILogService;
class IService;
class LocalSyncDBService;
class LogicService;
class MaxAgeCheckService;
class MathCoreService;
class BusinessAccessService;
class UserAccessService;
class OrderScreenAppService;
class RotationDBService;
class ScaleService;
class ScanService;
class UpdateTerminalService;
namespace Kkt {
class Service;
}
namespace Printing {
class PrintService;
}

// The services of the core handed to every flow, in the order in which they are
// also stopped. Filled once by AppCore; the pointers live as long as it does.
struct AppServices
{
    DBService *dbService = nullptr;
    ENVService *envService = nullptr;
    BackSyncDBService *backSyncDBService = nullptr;
    Kkt::Service *kktService = nullptr;
    Printing::PrintService *printService = nullptr;
    CashdrawService *cashdrawService = nullptr;
    FiscalKktService *fiscalKktService = nullptr;
    CodeCheckService *codeCheckService = nullptr;
    RotationDBService *rotationDBService = nullptr;
    ILogService *logService = nullptr;
    IPointService *pointService = nullptr;
    MathCoreService *mathCoreService = nullptr;
    ScanService *scanService = nullptr;
    ScaleService *scaleService = nullptr;
    AcquiringService *acquiringService = nullptr;
    BusinessAccessService *businessAccessService = nullptr;
    UserAccessService *userAccessService = nullptr;
    CrashDumpService *crashDumpService = nullptr;
    LogicService *logicService = nullptr;
    DocsInBoxEgaisService *docsInBoxEgaisService = nullptr;
    DocsInBoxMarkingService *docsInBoxMarkingService = nullptr;
    OrderScreenAppService *orderScreenAppService = nullptr;
    UpdateTerminalService *updateTerminalService = nullptr;
    LocalSyncDBService *localSyncDBService = nullptr;
    MaxAgeCheckService *maxAgeCheckService = nullptr;

    // Every service of the record, in record order.
    QList<IService *> all() const;
};
