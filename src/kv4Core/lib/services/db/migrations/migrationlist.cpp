/*
 * Builds the two ways to reach the schema: a list of incremental steps, and one step that creates
 * everything at once. Nothing is run here; the work starts when a caller invokes up on a step. The
 * order of the list matters, because later steps alter tables and columns that earlier ones left
 * behind. Both functions make new objects on each call and hand their ownership to the caller.
 */
#include "migrationlist.h"

#include "cumulativemigration.h"
#include "acquiringmigration.h"
#include "barcodenomenclaturemigration.h"
#include "barcoderecipeuuidmigration.h"
#include "barcodetruesignmigration.h"
#include "bookingtablemigration.h"
#include "clienttotalspentmigration.h"
#include "departmentscolormigration.h"
#include "discountbirhdaymigration.h"
#include "discountordermigration.h"
#include "discountparentitemmigration.h"
#include "discountreplenishmenwithexpensemigration.h"
#include "dxbxmarkingmigration.h"
#include "dxbxmigration.h"
#include "flowcommandshashmigration.h"
#include "hardremovalmarkmigration.h"
#include "syncbehindheldmigration.h"
#include "syncwaitingcountmigration.h"
#include "initmigration.h"
#include "kktbyuseridmigration.h"
#include "kkttaskmigration.h"
#include "legalentityuuidmenumigration.h"
#include "maxbonusmenumigration.h"
#include "maxlogsmigration.h"
#include "menufavoritemigration.h"
#include "menuisagerestrictedmigration.h"
#include "menustoppedfavoritefields.h"
#include "mqttsyncmigration.h"
#include "nomenclaturescalemigration.h"
#include "nplusdiscountmigration.h"
#include "orderdeliverymigration.h"
#include "orderscreenappmigration.h"
#include "ordertypeddiscountmigration.h"
#include "httpsentrecordmigration.h"
#include "ordertypeddiscountrulemigration.h"
#include "orderruleversionmigration.h"
#include "receiptitempricingmigration.h"
#include "paymenttransactionmigration.h"
#include "printtaskmigration.h"
#include "promoimagemigration.h"
#include "receiptitemminpricemigration.h"
#include "receiptitemnomenclatureuuid.h"
#include "receiptitemstatusatmigration.h"
#include "receiptshiftuuidmigration.h"
#include "receiptsmanualmigration.h"
#include "recipechangeaddmigration.h"
#include "recipechangesizestepqtymigration.h"
#include "recipechangesortpositionmigration.h"
#include "remoteprintertaskmigration.h"
#include "remotetaskmigration.h"
#include "schemacleanupmigration.h"
#include "sortmenucategoriesmigration.h"
#include "syncrecordindexmigration.h"
#include "syncunsentindexmigration.h"
#include "tspiotmigration.h"
#include "updatedbysyncmigration.h"
#include "warehousemigration.h"
#include "warehousesuppliermigration.h"
#include "writeoffreasonmigration.h"
#include "writeoffreceiptitemmigration.h"
#include "syncrecordtimemigration.h"

// A new step goes at the end, where it finds the result of all the others; placed earlier, it
// could run before a table or column it alters exists.
MigrationList createMigrations()
{
    MigrationList list;
    // A capacity hint and not a limit: the vector grows past 51 when more steps are pushed.
    list.reserve(51);
    // Comes first because it creates the base tables. Steps such as KktTaskMigration use ALTER
    // TABLE, which fails when the table does not exist.
    list.push_back(std::make_unique<InitMigration>());
    list.push_back(std::make_unique<AcquiringMigration>());
    list.push_back(std::make_unique<DxbxMigration>());
    // Creates mqtt_sync, which a later step removes again, so the table should not be relied on
    // once the whole list has run.
    list.push_back(std::make_unique<MqttSyncMigration>());
    // Its name() is also returned by MenuStoppedFavoriteFields two places below, so a name alone
    // does not identify one step of this list.
    list.push_back(std::make_unique<MenuFavoriteMigration>());
    list.push_back(std::make_unique<DxbxMarkingMigration>());
    // Adds only those of its columns that menu lacks, so unlike the plain ALTER TABLE steps it
    // also succeeds when they are already there.
    list.push_back(std::make_unique<MenuStoppedFavoriteFields>());
    list.push_back(std::make_unique<OrderDeliveryMigration>());
    list.push_back(std::make_unique<PaymentTransactionMigration>());
    list.push_back(std::make_unique<UpdatedBySyncMigration>());
    list.push_back(std::make_unique<OrderScreenAppMigration>());
    list.push_back(std::make_unique<WriteOffReceiptItemMigration>());
    list.push_back(std::make_unique<PromoImageMigration>());
    list.push_back(std::make_unique<RecipeChangeAddMigration>());
    list.push_back(std::make_unique<ReceiptItemNomenclatureUuid>());
    // Drops kkt_fiskalnumber and timestamp from kkt_task, so statements of later steps must not
    // refer to them.
    list.push_back(std::make_unique<KktTaskMigration>());
    list.push_back(std::make_unique<ClientTotalSpentMigration>());
    list.push_back(std::make_unique<KktByUserIdMigration>());
    list.push_back(std::make_unique<WarehouseMigration>());
    list.push_back(std::make_unique<BarcodeNomenclatureMigration>());
    list.push_back(std::make_unique<WarehouseSupplierMigration>());
    list.push_back(std::make_unique<SortMenuCategoriesMigration>());
    list.push_back(std::make_unique<DiscountBirhdayMigration>());
    list.push_back(std::make_unique<MaxBonusMenuMigration>());
    list.push_back(std::make_unique<ReceiptsManualMigration>());
    // After this step menu and receipt have legal_entity_uuid and no legal_entity_id. It also sets
    // last_update in config to 0.
    list.push_back(std::make_unique<LegalEntityUuidMenuMigration>());
    list.push_back(std::make_unique<NomenclatureScaleMigration>());
    list.push_back(std::make_unique<TsPiotMigration>());
    list.push_back(std::make_unique<DiscountOrderMigration>());
    list.push_back(std::make_unique<WriteoffReasonMigration>());
    list.push_back(std::make_unique<DiscountReplenishmenWithExpenseMigration>());
    list.push_back(std::make_unique<DepartmentsColorMigration>());
    list.push_back(std::make_unique<ReceiptItemStatusAtMigration>());
    list.push_back(std::make_unique<BookingTableMigration>());
    list.push_back(std::make_unique<FlowCommandsHashMigration>());
    list.push_back(std::make_unique<BarcodeRecipeUuidMigration>());
    list.push_back(std::make_unique<PrintTaskMigration>());
    list.push_back(std::make_unique<ReceiptItemMinPriceMigration>());
    // Resets last_update as well; doing so twice in one pass is no problem, since the statement
    // writes a fixed value.
    list.push_back(std::make_unique<NPlusDiscountMigration>());
    list.push_back(std::make_unique<DiscountParentItemMigration>());
    list.push_back(std::make_unique<SchemaCleanupMigration>());
    list.push_back(std::make_unique<ReceiptShiftUuidMigration>());
    list.push_back(std::make_unique<RemoteTaskMigration>());
    list.push_back(std::make_unique<RemotePrinterTaskMigration>());
    // To find this step in the log, search for the tag MaxAgeCheckMigration, not for its name.
    list.push_back(std::make_unique<MaxLogsMigration>());
    list.push_back(std::make_unique<RecipeChangeSortPositionMigration>());
    // Known by the name MenuCheckAdultMigration; changing that string would make it a different
    // step to code that compares names.
    list.push_back(std::make_unique<MenuIsAgeRestrictedMigration>());
    list.push_back(std::make_unique<BarcodeTruesignMigration>());
    list.push_back(std::make_unique<RecipeChangeSizeStepQtyMigration>());
    list.push_back(std::make_unique<SyncUnsentIndexMigration>());
    list.push_back(std::make_unique<SyncRecordIndexMigration>());
    list.push_back(std::make_unique<OrderTypedDiscountMigration>());
    list.push_back(std::make_unique<HttpSentRecordMigration>());
    list.push_back(std::make_unique<SyncRecordTimeMigration>());
    list.push_back(std::make_unique<OrderTypedDiscountRuleMigration>());
    list.push_back(std::make_unique<HardRemovalMarkMigration>());
    list.push_back(std::make_unique<SyncBehindHeldMigration>());
    list.push_back(std::make_unique<SyncWaitingCountMigration>());
    list.push_back(std::make_unique<OrderRuleVersionMigration>());
    list.push_back(std::make_unique<ReceiptItemPricingMigration>());
    // The pointers cannot be copied, so the vector is moved or built in place, and the steps are
    // destroyed together with the caller's list.
    return list;
}

// Stays out of the list: on a schema that is already complete, incremental steps would add columns
// that exist, and those statements fail. A schema change made by a new step has to be made in
// CumulativeMigration too, or the two ways end in different schemas.
std::unique_ptr<IMigration> createCumulativeMigration()
{
    return std::make_unique<CumulativeMigration>();
}
