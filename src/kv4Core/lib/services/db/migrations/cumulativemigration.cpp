/*
 * Builds the base schema of the SQLite database in one migration, and can drop it again. The way
 * up starts from a literal list of CREATE TABLE statements, appends the SQL that ten other
 * migration classes hand out through their static createStatements, and passes the single ordered
 * list to migrateUp. The way down does not reverse that list: it works from
 * cumulativeDroppedTables, a separate array of names, so a table added on one side has to be added
 * by hand on the other. Order matters going up, because a statement can only work on tables that
 * statements before it have created.
 */
#include "cumulativemigration.h"

#include "migrationsql.h"
#include "syncrecordindexmigration.h"
#include "httpsentrecordmigration.h"
#include "ordertypeddiscountrulemigration.h"
#include "orderruleversionmigration.h"
#include "receiptitempricingmigration.h"
#include "hardremovalmarkmigration.h"
#include "syncbehindheldmigration.h"
#include "syncwaitingcountmigration.h"
#include "syncunsentindexmigration.h"
#include "syncrecordtimemigration.h"

namespace {

// Every table `down` drops, in the order it drops them.
const char *const cumulativeDroppedTables[] = {
    "config",
    "user_general",
    "client",
    "menu",
    "menu_category",
    "migrations",
    "changes",
    "receipt",
    "hall",
    "`table`",
    "receipt_item",
    "receipt_status",
    "receipt_payment",
    "payment_type",
    "sync",
    "kkt_task",
    "kkt_task_raw",
    "printer_task",
    "kkt",
    "printer",
    "acquiring",
    "scale",
    "scanner",
    "barcode",
    "shift",
    "shift_amount",
    "department",
    "finance_category",
    "shift_transaction",
    "`order`",
    "legal_entity",
    "chz_logs",
    "discount",
    "discount_step",
    "order_status",
    "receipt_fiscal",
    "kkt_payment_object",
    "nomenclature",
    "receipt_item_recipe_change",
    "recipe_change",
    "recipe_change_group",
    "recipe_item",
    "recipe",
    "recipe_change_group_rule",
    "recipe_size",
    "recipe_change_to_size",
    "recipe_change_to",
    "tap",
    "keg",
    "keg_action",
    "docs_in_box_marking",
    "docs_in_box",
    "order_delivery",
    "order_screen_app",
    "`promo_image`",
    "warehouse",
    "warehouse_remaining",
    "warehouse_writeoff_reason",
    "nomenclature_category",
    "nomenclature_packaging",
    "supplier",
    "http_sync",
    "receipt_manual_item",
    "receipt_manual",
    "table_booking",
    "`table_booking_to_table`",
    "receipt_item_status_at",
    "flow_commands_hash",
    "menu_group",
    "menu_group_rule",
    "n_plus_one_to_client",
    "max_logs",
    "barcode_truesign_remain",
    "order_typed_discount",
    "http_sent_record",
    "removed_record",
    "journal_waiting",
};

} // namespace

// On an empty database this gives tables their later shape at once. For example, client is created
// with total_spent already in it, the same column that ClientTotalSpentMigration adds with ALTER
// TABLE. SQLite rejects ADD COLUMN for a name the table already has, so the two cannot both add it
// to one database. Where a table exists already, IF NOT EXISTS skips the whole statement and
// compares no columns: an older client without total_spent stays without it. A column added to a
// literal here therefore reaches new databases only, and existing ones need an ALTER TABLE of
// their own.
bool CumulativeMigration::up(const QSqlDatabase &db)
{
    // Under UNIQUE with ON CONFLICT REPLACE, inserting a key that is already present deletes the
    // old row and stores the new one whole. Columns left out do not keep their old values: a
    // client with total_spent 500, inserted again under the same uuid without that column, ends up
    // with NULL. NULL keys never collide, so several hall rows may have a NULL id. The kkt,
    // printer, acquiring and scale entries use the two-part form to carry the Critical mark;
    // entries given as bare text pass none. The backticks around order and table are required,
    // because both words are SQL keywords.
    MigrationStatements statements{
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY,value TEXT NOT NULL,updated_at INTEGER,UNIQUE ("key" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral("CREATE TABLE IF NOT EXISTS sync (id INTEGER PRIMARY KEY AUTOINCREMENT,uuid TEXT NOT NULL,entity_uuid TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,is_sync NUMERIC NOT NULL,updated_by INTEGER,updated_at INTEGER)"),
                         QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL)"),
                         QStringLiteral("CREATE TABLE IF NOT EXISTS chz_logs (req_id TEXT PRIMARY KEY,req_timestamp TEXT NOT NULL,code TEXT NOT NULL,inst TEXT,version TEXT,is_sync INTEGER NOT NULL)"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS user_general (id INTEGER,firstname TEXT,lastname TEXT,patronymic TEXT,pin TEXT,role_description TEXT,access TEXT,email TEXT,phone_number TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,is_active BOOLEAN,inn TEXT,tip_code TEXT,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS client (id INTEGER,uuid TEXT NOT NULL,is_active INTEGER NOT NULL,firstname TEXT,lastname TEXT,patronymic TEXT,phone_number TEXT,is_male INTEGER NOT NULL,comment TEXT,bonus_balance INTEGER,total_spent INTEGER,date_birth TEXT,email TEXT,card_number TEXT,discount_id INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS menu_category (id INTEGER,uuid TEXT NOT NULL,parent_id TEXT,name TEXT NOT NULL,image TEXT,icon TEXT,icon_color TEXT,background_color TEXT,sort_position INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS menu (id INTEGER,uuid TEXT NOT NULL,category_id INTEGER,department_id INTEGER,name TEXT NOT NULL,vat TEXT,taxation TEXT,price NUMERIC NOT NULL,is_bulk BOOLEAN NOT NULL,is_active BOOLEAN NOT NULL,is_free_price BOOLEAN NOT NULL,is_favorite BOOLEAN,is_stopped BOOLEAN,stopped_comment BOOLEAN,sort_position INTEGER NOT NULL,image TEXT,icon TEXT,icon_color TEXT,background_color TEXT,protein NUMERIC,fat NUMERIC,carbohydrate NUMERIC,kilocalories NUMERIC,description TEXT,compound TEXT,allergens TEXT,nomenclature_id INTEGER,favorite_by INTEGER,favorite_at INTEGER,stopped_by INTEGER,stopped_at INTEGER,max_discount_percent REAL,max_expense_bonus_percent REAL,max_replenishment_bonus_percent REAL,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,measurement TEXT,measurement_code TEXT,legal_entity_uuid TEXT,kkt_payment_object_id INTEGER,is_age_restricted BOOLEAN DEFAULT 0,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change (id INTEGER,uuid TEXT,recipe_change_group_id INTEGER,nomenclature_id INTEGER,nomenclature_recipe_id INTEGER,is_active BOOLEAN,is_required BOOLEAN,is_multiple BOOLEAN,max_steps INTEGER,name TEXT,type TEXT,sort_position INTEGER DEFAULT 0,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_item_recipe_change (id INTEGER,uuid TEXT,receipt_item_uuid TEXT,removed_nomenclature_uuid TEXT,removed_nomenclature_recipe_uuid TEXT,is_removed BOOLEAN DEFAULT 0,step_quantity NUMERIC,recipe_change_to_id INTEGER,price INTEGER,base_price INTEGER,discount_amount INTEGER,discount_receipt_amount INTEGER,quantity NUMERIC,total INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change_to (id INTEGER,recipe_change_id INTEGER,nomenclature_id INTEGER,nomenclature_recipe_id INTEGER,price INTEGER,step_quantity NUMERIC,step_max INTEGER,step_min INTEGER,is_sub_free BOOLEAN,is_active BOOLEAN,by_writeoff BOOLEAN,sort_position INTEGER DEFAULT 0,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change_to_size (id INTEGER,recipe_change_to_id INTEGER,recipe_size_id INTEGER,price INTEGER,step_quantity NUMERIC,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_size (id INTEGER,name TEXT,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS nomenclature (id INTEGER,uuid TEXT,category_id INTEGER,type TEXT,name TEXT,default_quantity_gross INTEGER,default_quantity_net INTEGER,default_quantity INTEGER,default_quantity_writeoff INTEGER,default_cold_percent INTEGER,default_hot_percent INTEGER,protein NUMERIC,fat NUMERIC,carbohydrate NUMERIC,kilocalories NUMERIC,description TEXT,compound TEXT,allergens TEXT,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,base_price INTEGER,measurement TEXT,measurement_code TEXT,image TEXT,sale_specification TEXT,scale_name TEXT,scale_value INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe (id INTEGER,uuid TEXT,nomenclature_id INTEGER,is_default BOOL,name TEXT,recipe_size_id INTEGER,price INTEGER,quantity NUMERIC,is_active BOOL,active_from NUMERIC,active_to NUMERIC,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,min_quantity_in NUMERIC,quantity_in NUMERIC,step_quantity_in NUMERIC,process_description TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_item (id INTEGER,recipe_id INTEGER,nomenclature_id INTEGER,nomenclature_recipe_id INTEGER,quantity_writeoff NUMERIC,quantity_gross NUMERIC,quantity_net NUMERIC,cold_percent NUMERIC,hot_percent NUMERIC,quantity NUMERIC,can_remove BOOLEAN DEFAULT 0,can_modified BOOL,min_quantity NUMERIC,max_quantity NUMERIC,prepare_description TEXT,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change_group (id INTEGER,uuid TEXT,name TEXT,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change_group_rule (id INTEGER,recipe_change_group_id INTEGER,include_menu_category_id INTEGER,include_menu_id INTEGER,exclude_menu_id INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS department (id INTEGER,name TEXT NOT NULL,color TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS shift (id INTEGER,uuid TEXT PRIMARY KEY,parent_uuid INTEGER,type TEXT NOT NULL,number INTEGER NOT NULL,user_id INTEGER,is_fiscal INTEGER,closed_comment TEXT,closed_amount INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,created_comment TEXT,created_amount INTEGER,updated_at INTEGER,closed_at INTEGERR,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS shift_amount (id INTEGER,uuid TEXT PRIMARY KEY,shift_uuid TEXT,legal_entity_id INTEGER,type TEXT NOT NULL,amount INTEGER NOT NULL,created_at INTEGER NOT NULL,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS shift_transaction (id INTEGER,uuid TEXT PRIMARY KEY,shift_uuid TEXT NOT NULL,type TEXT NOT NULL,finance_category_id INTEGER,is_fiscal INTEGER,legal_entity_id INTEGER,payment_type_id INTEGER,amount INTEGER NOT NULL,comment TEXT,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER,deleted_at INTEGER,processed_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS finance_category (id INTEGER,parent_id INTEGER,name TEXT NOT NULL,is_active BOOLEAN,allow_replenishment BOOLEAN,allow_expense BOOLEAN,allow_transfer BOOLEAN,allow_in_terminal BOOLEAN,created_at INTEGER NOT NULL,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_fiscal (id INTEGER,uuid TEXT,receipt_uuid TEXT,receipt_manual_uuid TEXT,type TEXT,kkt_doc_number INTEGER,kkt_doc_sign TEXT,kkt_receipt_number INTEGER,kkt_total INTEGER,kkt_shift_number INTEGER,created_at INTEGER,updated_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt (id INTEGER,uuid TEXT NOT NULL,shift_uuid TEXT,order_uuid TEXT NOT NULL,return_uuid TEXT,legal_entity_uuid TEXT,taxation TEXT,type TEXT,is_fiscal INTEGER DEFAULT 0,is_printed INTEGER DEFAULT 0,is_paid INTEGER DEFAULT 0,waiting_correction INTEGER DEFAULT 0,total_amount INTEGER DEFAULT 0,reset_amount INTEGER DEFAULT 0,discount_id INTEGER,discount_amount INTEGER,discount_base_percent INTEGER,discount_base_sum INTEGER,created_by INTEGER,created_at INTEGER,closed_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `order` (id INTEGER,uuid TEXT NOT NULL,shift_uuid TEXT,table_uuid TEXT,number TEXT,status TEXT DEFAULT 'created',source TEXT DEFAULT 'local',source_type TEXT DEFAULT 'self',is_closed INTEGER DEFAULT 0,is_shipped INTEGER DEFAULT 0,is_printed_predcheck INTEGER DEFAULT 0,is_delivery INTEGER DEFAULT 0,is_paid INTEGER DEFAULT 0,comment TEXT,client_uuid TEXT,number_guests INTEGER,discount_id INTEGER,discount_base_percent INTEGER,discount_base_sum INTEGER,created_by INTEGER,created_at INTEGER,closed_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS order_status (id INTEGER,name TEXT,title TEXT,color TEXT,is_active INTEGER DEFAULT 1,created_at INTEGER,updated_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_item (id INTEGER,uuid TEXT NOT NULL,receipt_uuid TEXT NOT NULL,return_uuid TEXT,nomenclature_uuid TEXT,menu_id INTEGER,recipe_id INTEGER,menu_price INTEGER DEFAULT 0,price INTEGER DEFAULT 0,min_price INTEGER DEFAULT 0,recipe_price INTEGER DEFAULT 0,discount_id INTEGER,discount_uuid TEXT,discount_amount INTEGER,discount_receipt INTEGER,discount_parent_receipt_item_uuid TEXT,quantity NUMERIC DEFAULT 1,expense_bonus INTEGER,total INTEGER DEFAULT 0,is_recipe_change BOOLEAN,is_writeoff BOOLEAN DEFAULT 0,comment TEXT,replenishment_bonus INTEGER,warehouse_writeoff_reason_uuid TEXT DEFAULT NULL,in_work BOOLEAN DEFAULT 0,status TEXT,markcode TEXT,rr_status TEXT,rr_description TEXT,lmchz_status TEXT,lmchz_description TEXT,oism_status TEXT,oism_description TEXT,egais_status TEXT,egais_description TEXT,tspiot_status TEXT,tspiot_description TEXT,discount_base_percent INTEGER,discount_base_sum INTEGER,created_at INTEGER,created_by INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS hall (id INTEGER,uuid TEXT,name TEXT NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `table` (id INTEGER,uuid TEXT,hall_uuid TEXT,name TEXT NOT NULL,x NUMERIC NOT NULL,y NUMERIC NOT NULL,width NUMERIC NOT NULL,height NUMERIC NOT NULL,shape TEXT NOT NULL,max_guests INTEGER NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS payment_type (id INTEGER,type TEXT NOT NULL,name TEXT NOT NULL,is_fiscal INTEGER,is_active INTEGER,icon TEXT NOT NULL,image TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_payment (id INTEGER,uuid TEXT NOT NULL,payment_type_id INTEGER NOT NULL,receipt_uuid TEXT NOT NULL,amount INTEGER,system_uuid TEXT,slip_text TEXT,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS kkt_task (uuid TEXT PRIMARY KEY,type TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,legal_entity_uuid TEXT,kkt_uuid TEXT,kkt_name TEXT,terminal_user_id INTEGER,created_terminal_user_id INTEGER,receipt_uuid TEXT,status TEXT NOT NULL,attempts INTEGER NOT NULL,answer TEXT,result TEXT,error_code INTEGER,error_message TEXT,is_completed NUMERIC NOT NULL,completed_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS kkt_task_raw (uuid TEXT PRIMARY KEY,kkt_task_uuid TEXT,kkt_uuid TEXT NOT NULL,kkt_name TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,answer TEXT DEFAULT '{}',error_code INTEGER,error_message TEXT,is_completed NUMERIC NOT NULL,completed_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS barcode (id INTEGER,menu_id INTEGER,menu_uuid TEXT,nomenclature_id INTEGER,nomenclature_uuid TEXT,barcode TEXT NOT NULL,comment TEXT,is_main BOOLEAN,from_truesign BOOLEAN,recipe_uuid TEXT,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS kkt (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,type TEXT,name TEXT,data TEXT,configuration_version TEXT,serial_number TEXT,model_name TEXT,ffd_version TEXT,fn_version TEXT,fn_number TEXT,fn_validity_date TEXT,organization_name TEXT,organization_inn TEXT,organization_address TEXT,registration_number TEXT,ofd_name TEXT,taxation_types TEXT,last_success_connection_at INTEGER,not_sent_first_doc_number INTEGER,not_sent_count INTEGER,network_error TEXT,ofd_error TEXT,fn_error TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,legal_entity_id INTEGER,fiscal_user_id INTEGER,shift_state TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::Critical},
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS printer (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,type TEXT,name TEXT,data TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::Critical},
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS acquiring (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,name TEXT,type TEXT,data TEXT,payment_type_id INTEGER,legal_entity_id INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::Critical},
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS scanner (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,type TEXT,name TEXT,data TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS scale (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,protocol TEXT,is_active INTEGER,is_auto_weight INTEGER,name TEXT,data TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::Critical},
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS legal_entity (id INTEGER,uuid TEXT PRIMARY KEY,parent_id INTEGER,type TEXT,taxation TEXT,name TEXT,reverse_name TEXT,inn TEXT,kpp TEXT,legal_address TEXT,post_address TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS discount (id INTEGER,uuid TEXT,type TEXT NOT NULL,name TEXT NOT NULL,percent INTEGER NOT NULL,sum INTEGER NOT NULL,description TEXT,entity TEXT NOT NULL,entity_io_type TEXT NOT NULL,calc_type TEXT NOT NULL,for TEXT,is_active BOOLEAN DEFAULT FALSE,is_default BOOLEAN DEFAULT FALSE,is_steps BOOLEAN DEFAULT FALSE,birthday_bonus INTEGER,birthday_before_days INTEGER,birthday_after_days INTEGER,welcome_bonus INTEGER,bonus_expired_days INTEGER,schedule TEXT,menu_group_uuid TEXT,n_plus_one_quantity NUMERIC,is_to_all BOOLEAN,reward_is_to_all BOOLEAN,reward_menu_group_uuid TEXT,maximum_payment_with_bonus INTEGER, is_replenishment_with_expense_bonus BOOLEAN DEFAULT TRUE, created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS discount_step (id INTEGER,discount_id INTEGER NOT NULL,step INTEGER,percent INTEGER,up_amount INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS kkt_payment_object (id INTEGER,system_code TEXT NOT NULL,system_name TEXT NOT NULL,name TEXT,created_at INTEGER,updated_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS tap (id INTEGER,name TEXT NOT NULL,created_by INTEGER,created_at TEXT,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS keg (id INTEGER,uuid TEXT NOT NULL,menu_id INTEGER,nomenclature_id INTEGER,quantity INTEGER,used_quantity INTEGER,tap_id INTEGER,markcode TEXT,rr_status TEXT,rr_description TEXT,produced_at INTEGER,opened_at INTEGER,expired_at INTEGER,rotted_at INTEGER,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS keg_action (id INTEGER,uuid TEXT NOT NULL,keg_uuid TEXT NOT NULL,quantity INTEGER,type TEXT NOT NULL,receipt_item_uuid TEXT,tap_id INTEGER,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS docs_in_box_marking (id TEXT PRIMARY KEY,name TEXT,gtin TEXT,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS docs_in_box (uuid TEXT PRIMARY KEY,operation TEXT,receipt_uuid TEXT,body TEXT,legal_entity_id INTEGER,nomenclature_id INTEGER,dxbx_item_uuid TEXT,receipt_item_uuid TEXT,receipt_identity_uuid TEXT,is_send BOOLEAN,answer TEXT,status TEXT,created_at TEXT,updated_at TEXT,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS order_delivery (id INTEGER,uuid TEXT,order_uuid TEXT,arrivement_date INTEGER,change INTEGER,additional_phone_numbers TEXT,client_name TEXT,phone_number TEXT,pickup_code TEXT,real_phone_number TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS order_screen_app (uuid TEXT PRIMARY KEY,name TEXT,data TEXT,terminal_user_id INTEGER,created_by INTEGER,created_at INTEGER,updated_at INTEGER, deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `promo_image` (uuid TEXT PRIMARY KEY,name TEXT,is_active INTEGER NOT NULL DEFAULT 1,image TEXT NOT NULL,is_order_screen INTEGER DEFAULT 1,is_queue INTEGER DEFAULT 1,start_at TEXT,end_at TEXT,schedule TEXT,timeout INTEGER, created_by TEXT,created_at TEXT,updated_at TEXT,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS warehouse ( id INTEGER, uuid TEXT, point_id INTEGER, is_active BOOLEAN, name TEXT, address TEXT, created_by INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("uuid" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS warehouse_remaining ( id INTEGER, warehouse_id INTEGER, nomenclature_id INTEGER, recipe_id INTEGER, quantity NUMERIC, price NUMERIC, amount NUMERIC, critical_quantity NUMERIC, reserved_quantity NUMERIC, created_at INTEGER, updated_at INTEGER, UNIQUE ("id" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS warehouse_writeoff_reason ( id INTEGER, uuid TEXT, name TEXT, for_writeoff BOOLEAN DEFAULT 1, for_receipt_item BOOLEAN DEFAULT 0, created_by INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("id" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(" CREATE TABLE IF NOT EXISTS http_sync ( id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, entity_uuid TEXT NOT NULL, name TEXT NOT NULL, body TEXT NOT NULL, is_sync NUMERIC NOT NULL, updated_by INTEGER, updated_at INTEGER );"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS nomenclature_category ( id INTEGER, uuid TEXT, parent_id TEXT, name TEXT, image TEXT, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("uuid" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS nomenclature_packaging ( id INTEGER, nomenclature_id INTEGER, name TEXT, multiplier NUMERIC, created_by INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("id" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS supplier ( id INTEGER, uuid TEXT, name TEXT, balance NUMERIC, phone TEXT, inn TEXT, kpp TEXT, parent_id INTEGER, type TEXT, reverse_name TEXT, email TEXT, firstname TEXT, lastname TEXT, patronymic TEXT, legal_address TEXT, post_address TEXT, created_by INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, UNIQUE ("uuid" ASC) ON CONFLICT REPLACE );)sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_manual_item (id INTEGER,uuid TEXT,receipt_manual_uuid TEXT,nomenclature_uuid TEXT,name TEXT,price INTEGER,quantity INTEGER,total INTEGER,vat TEXT,created_by INTEGER,created_at TEXT,updated_at TEXT,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_manual (id INTEGER,uuid TEXT,shift_uuid TEXT,legal_entity_uuid TEXT,invoice_uuid TEXT,type TEXT,taxation TEXT,correction_type TEXT,correction_base_date TEXT,correction_base_number INTEGER,cash INTEGER,cashless INTEGER,other INTEGER,credit INTEGER,prepay INTEGER,total INTEGER,created_by INTEGER,created_at TEXT,updated_at TEXT,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `table_booking` (uuid TEXT NOT NULL,order_uuid TEXT,number_guests INTEGER,start_at TEXT,end_at TEXT,min_order_amount INTEGER,phone_number TEXT,name TEXT,comment TEXT,created_by INTEGER,created_at TEXT NOT NULL,updated_at TEXT NOT NULL,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `table_booking_to_table` (uuid TEXT NOT NULL,table_booking_uuid TEXT,table_uuid TEXT,created_by INTEGER,created_at TEXT NOT NULL,updated_at TEXT NOT NULL,deleted_at TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_item_status_at (id INTEGER, uuid TEXT,receipt_item_uuid TEXT, preparing_at INTEGER,ready_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER, UNIQUE ("uuid") ON CONFLICT REPLACE))sql"),
                         QStringLiteral("CREATE TABLE IF NOT EXISTS flow_commands_hash ( id INTEGER PRIMARY KEY AUTOINCREMENT, flow_name TEXT NOT NULL, command_name TEXT NOT NULL, entity_uuid TEXT NOT NULL, flow_args TEXT NOT NULL, is_finished BOOLEAN DEFAULT FALSE, error_message TEXT,  error_description TEXT)"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS printer_task (uuid TEXT PRIMARY KEY,name TEXT NOT NULL,body TEXT NOT NULL,printer_uuid TEXT,printer_name TEXT,terminal_user_id INTEGER,created_terminal_user_id INTEGER,status TEXT NOT NULL,attempts INTEGER NOT NULL,error_message TEXT,is_completed NUMERIC NOT NULL,completed_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS menu_group (  uuid TEXT NOT NULL,  name TEXT,  type TEXT,  is_to_all BOOLEAN,  created_by INTEGER,  created_at TEXT NOT NULL,  updated_at TEXT,  deleted_at TEXT DEFAULT NULL,  UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS menu_group_rule (  uuid TEXT NOT NULL,  owner_uuid TEXT,  owner_type TEXT,  is_include INTEGER,  menu_category_uuid TEXT,  menu_uuid TEXT,  recipe_uuid TEXT,  created_by INTEGER,  created_at TEXT NOT NULL,  updated_at TEXT,  deleted_at TEXT DEFAULT NULL,  UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql( CREATE TABLE IF NOT EXISTS n_plus_one_to_client (  uuid TEXT NOT NULL,  discount_uuid TEXT NOT NULL,  client_uuid TEXT NOT NULL,  total_quantity NUMERIC,  remain_quantity NUMERIC,  created_at TEXT NOT NULL,  updated_at TEXT,  deleted_at TEXT,  UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(" CREATE TABLE IF NOT EXISTS max_logs ( id INTEGER PRIMARY KEY AUTOINCREMENT,  uuid TEXT NOT NULL,  order_uuid TEXT NOT NULL,  request_id TEXT,  sign TEXT,  session_id TEXT,  is_adult BOOLEAN,  response_is_ok BOOLEAN,  response_body TEXT,  created_at INTEGER NOT NULL,  updated_at INTEGER NOT NULL,  UNIQUE(uuid) ON CONFLICT REPLACE )"),
                         QStringLiteral(" CREATE TABLE IF NOT EXISTS barcode_truesign_remain ( uuid TEXT NOT NULL,  legal_entity_uuid TEXT NOT NULL,  gtin TEXT,  remain_quantity NUMERIC,  remain_updated_at TEXT,  created_by INTEGER,  created_at TEXT NOT NULL,  updated_at TEXT NOT NULL,  UNIQUE(uuid) ON CONFLICT REPLACE )"),
                     };
    // SQL that refers to a table has to come after the CREATE TABLE for it, so these texts are
    // queued only once the literal list, with sync and http_sync in it, is complete. The plus
    // joins the two lists into a new one, with the statements of SyncUnsentIndexMigration ahead of
    // those of SyncRecordIndexMigration, and the loop keeps that order. Both sync and http_sync
    // number their rows with AUTOINCREMENT, so an id is not given out again after its row is
    // deleted, and a row that gets its id from SQLite sorts after the rows inserted before it.
    for (const QString &index : SyncUnsentIndexMigration::createStatements() + SyncRecordIndexMigration::createStatements())
        statements << MigrationStatement(index);
    // Each text is wrapped by the one-argument constructor, as in the other loops here, so no
    // appended statement is given the Critical mark that four of the literals pass. A statement
    // that needs the mark cannot get it through a plain list of strings; it would have to be built
    // with the second argument, as the kkt entry is. The order and discount tables are already
    // queued at this point, so these statements may refer to them.
    for (const QString &column : OrderTypedDiscountRuleMigration::createStatements())
        statements << MigrationStatement(column);
    // The literal list has no CREATE TABLE for http_sent_record, yet cumulativeDroppedTables names
    // it, and the same holds for order_typed_discount, removed_record and journal_waiting. Nothing
    // in the code ties the appended SQL to that array. When one of these classes starts to create
    // another table, its name must be added to the array as well, or down leaves the table and its
    // rows behind, and the next up then meets a table that is already there.
    for (const QString &table : HttpSentRecordMigration::createStatements())
        statements << MigrationStatement(table);
    // The SQL is fetched from the class by a static call, without an instance of that migration
    // and without calling its up. An edit to SyncRecordTimeMigration::createStatements therefore
    // also changes the schema built here. It does nothing for a database on which this migration
    // has already run, unless up is run on it again, so check both uses of the text before
    // changing it.
    for (const QString &text : SyncRecordTimeMigration::createStatements())
        statements << MigrationStatement(text);
    // The blocks are queued in the order they are written, so one may rely on what an earlier
    // block created but not on a later one. Before moving a block up, check that its SQL names no
    // table, column or index that comes from a block it would pass. Moving one above the literal
    // list would put its statements ahead of all the base tables, and on an empty database they
    // would then have nothing to work on.
    for (const QString &table : HardRemovalMarkMigration::createStatements())
        statements << MigrationStatement(table);
    // Statements keep the order in which their class lists them, since the loop only appends. That
    // matters when one text builds on the one before it, such as an index on a column that has
    // just been added. An empty list adds nothing and needs no check of its own.
    for (const QString &text : SyncBehindHeldMigration::createStatements())
        statements << MigrationStatement(text);
    // The IF NOT EXISTS wording of the literals protects only the literals. Whether an appended
    // text can be run twice depends on how that text is written: CREATE TABLE, CREATE INDEX and
    // CREATE TRIGGER accept the clause in SQLite, but ADD COLUMN does not, so adding a column that
    // is already present is an error rather than a skipped step. Keep this in mind when a class
    // whose statements are used here gains a new one.
    for (const QString &text : SyncWaitingCountMigration::createStatements())
        statements << MigrationStatement(text);
    // These come well after the statements of OrderTypedDiscountRuleMigration, so anything that
    // block creates is in place when they run. The order table itself comes from the literal list,
    // where status, source and source_type have defaults: a row inserted without them gets
    // created, local and self. The defaults apply only to columns the insert leaves out, and an
    // explicit NULL is stored as NULL.
    for (const QString &text : OrderRuleVersionMigration::createStatements())
        statements << MigrationStatement(text);
    // As the last block, this one may refer to anything queued above it, including receipt_item
    // from the literal list. That table gives price and total a default of 0 and quantity a
    // default of 1, so an insert that leaves out all three stores 0, 0 and 1, while
    // discount_amount has no default and stores NULL. Code that adds these columns up has to allow
    // for both cases. A further class whose SQL depends on the present schema belongs after this
    // loop.
    for (const QString &text : ReceiptItemPricingMigration::createStatements())
        statements << MigrationStatement(text);
    // Up to here only text has been collected, and this method has sent nothing to the database
    // itself. The list goes over in one call, in the order it was built, and the result of
    // migrateUp is returned unchanged as the result of up. This method opens no transaction and
    // does not look at single failures; both are left to the helper. The log macro is given the
    // class name as a bare word, so a migration copied from this one must change it by hand,
    // whereas name() follows the class.
    return migrateUp(db, KV_MIGRATION_LOG(CumulativeMigration, name()), statements);
}

// Removes the tables together with their rows, so running up afterwards brings back empty tables
// and not the earlier data. Each name in the literal list of up also stands in
// cumulativeDroppedTables. IF EXISTS lets the drop pass over a name that is absent, such as
// receipt_status or changes, for which the literal list has no CREATE TABLE. SQLite removes the
// indexes and triggers of a table along with it, so those attached to sync need no statement of
// their own.
bool CumulativeMigration::down(const QSqlDatabase &db)
{
    // A plain list of strings is enough here, since the drops carry no Critical mark, unlike the
    // MigrationStatements built in up. Starting empty and filling it from the array keeps the
    // wording of the drop in one place, so changing it does not mean editing each name.
    QStringList statements;
    // The loop takes its length from the array type, so the array needs no count and no closing
    // null entry; a null added at the end would be treated as a table name. Names are pasted into
    // the SQL as they stand, which is why entries that are keywords carry their own backticks: the
    // entry for order gives DROP TABLE IF EXISTS `order`. The space at the end of the literal is
    // needed, or the name would run into EXISTS. QLatin1String reads one character per byte, so
    // the names must stay within Latin-1. A name listed twice does no harm, as the second drop
    // finds nothing.
    for (const char *table : cumulativeDroppedTables)
        statements << QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table);
    // The statements are handed over in array order, which is not the reverse of the order in up.
    // The literal tables allow this, because none of them declares a foreign key that could hold
    // back a drop. The migrations table is sixth in the array, after menu_category, so whatever is
    // recorded in it does not outlast a full run, and a step that reads it afterwards finds no
    // such table. As in up, the result of the helper is returned unchanged.
    return migrateDown(db, KV_MIGRATION_LOG(CumulativeMigration, name()), statements);
}
