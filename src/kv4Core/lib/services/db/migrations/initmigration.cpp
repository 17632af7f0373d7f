/*
 * Builds the base schema of the point database and tears it down again. The up step runs a fixed
 * list of CREATE statements, while the down step generates its DROP statements from the array of
 * table names. Sales data hangs together by uuid: receipts name their shift and order, and receipt
 * items and payments name their receipt. These links are plain columns without foreign keys, so
 * SQLite does not enforce them and neither list depends on the order of its tables. A table added
 * to one list has to be added to the other by hand.
 */
#include "initmigration.h"

#include "migrationsql.h"

namespace {

// Every table `down` drops, in the order it drops them.
const char *const initDroppedTables[] = {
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
};

} // namespace

// Later steps alter the tables made here, for example department, discount, `order` and
// receipt_item, so this step has to come before them. Each CREATE has IF NOT EXISTS, so running it
// over an existing database keeps the tables and their rows. It also means that a column added to
// one of these texts never reaches a database that already has the table; such a change needs its
// own step with ALTER TABLE.
bool InitMigration::up(const QSqlDatabase &db)
{
    // Except for sync, migrations and chz_logs, the tables replace on a key conflict: inserting
    // menu id 7 again deletes the old row, and columns left out fall back to their defaults, or to
    // NULL, instead of keeping old values. Tables unique by uuid, such as receipt, put no such
    // limit on id, which may be NULL or repeat. NULL keys never conflict, so two rows with a NULL
    // id both stay in an id-keyed table. A repeated req_id in chz_logs is an error, and sync
    // accepts duplicates. Statements in braces carry the Critical mark, the others do not.
    return migrateUp(db, KV_MIGRATION_LOG(InitMigration, name()),
                     {
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY,value TEXT NOT NULL,updated_at INTEGER,UNIQUE ("key" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral("CREATE TABLE IF NOT EXISTS sync (uuid TEXT NOT NULL,entity_uuid TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,is_sync NUMERIC NOT NULL)"),
                         QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY AUTOINCREMENT,name TEXT NOT NULL)"),
                         QStringLiteral("CREATE TABLE IF NOT EXISTS chz_logs (req_id TEXT PRIMARY KEY,req_timestamp TEXT NOT NULL,code TEXT NOT NULL,inst TEXT,version TEXT,is_sync INTEGER NOT NULL)"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS user_general (id INTEGER,firstname TEXT,lastname TEXT,patronymic TEXT,pin TEXT,role_description TEXT,access TEXT,email TEXT,phone_number TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,is_active BOOLEAN,inn TEXT,tip_code TEXT,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS client (id INTEGER,uuid TEXT NOT NULL,is_active INTEGER NOT NULL,firstname TEXT,lastname TEXT,patronymic TEXT,phone_number TEXT,is_male INTEGER NOT NULL,comment TEXT,bonus_balance INTEGER,date_birth TEXT,email TEXT,card_number TEXT,discount_id INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS menu_category (id INTEGER,uuid TEXT NOT NULL,parent_id TEXT,name TEXT NOT NULL,image TEXT,icon TEXT,icon_color TEXT,background_color TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS menu (id INTEGER,uuid TEXT NOT NULL,category_id INTEGER,department_id INTEGER,name TEXT NOT NULL,vat TEXT,taxation TEXT,price NUMERIC NOT NULL,min_price NUMERIC,is_bulk BOOLEAN NOT NULL,is_active BOOLEAN NOT NULL,is_free_price BOOLEAN NOT NULL,is_mod BOOLEAN,sort_position INTEGER NOT NULL,image TEXT,icon TEXT,icon_color TEXT,protein NUMERIC,fat NUMERIC,carbohydrate NUMERIC,kilocalories NUMERIC,description TEXT,compound TEXT,allergens TEXT,nomenclature_id INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,measurement TEXT,measurement_code TEXT,legal_entity_id INTEGER,kkt_payment_object_id INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change (id INTEGER,uuid TEXT,recipe_change_group_id INTEGER,nomenclature_id INTEGER,nomenclature_recipe_id INTEGER,is_active BOOLEAN,is_required BOOLEAN,is_multiple BOOLEAN,name TEXT,type TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_item_recipe_change (id INTEGER,uuid TEXT,receipt_item_uuid TEXT,recipe_change_to_id INTEGER,price INTEGER,base_price INTEGER,discount_amount INTEGER,discount_receipt_amount INTEGER,quantity NUMERIC,total INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change_to (id INTEGER,recipe_change_id INTEGER,nomenclature_id INTEGER,nomenclature_recipe_id INTEGER,price INTEGER,step_quantity NUMERIC,step_max INTEGER,step_min INTEGER,is_sub_free BOOLEAN,is_active BOOLEAN,by_writeoff BOOLEAN,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change_to_size (id INTEGER,recipe_change_to_id INTEGER,recipe_size_id INTEGER,price INTEGER,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_size (id INTEGER,name TEXT,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS nomenclature (id INTEGER,uuid TEXT,category_id INTEGER,type TEXT,name TEXT,default_quantity_gross INTEGER,default_quantity_net INTEGER,default_quantity INTEGER,default_quantity_writeoff INTEGER,default_cold_percent INTEGER,default_hot_percent INTEGER,protein NUMERIC,fat NUMERIC,carbohydrate NUMERIC,kilocalories NUMERIC,description TEXT,compound TEXT,allergens TEXT,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,measurement TEXT,measurement_code TEXT,image TEXT,sale_specification TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe (id INTEGER,uuid TEXT,nomenclature_id INTEGER,is_default BOOL,name TEXT,recipe_size_id INTEGER,price INTEGER,quantity NUMERIC,is_active BOOL,active_from NUMERIC,active_to NUMERIC,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,min_quantity_in NUMERIC,quantity_in NUMERIC,step_quantity_in NUMERIC,process_description TEXT,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_item (id INTEGER,recipe_id INTEGER,nomenclature_id INTEGER,quantity_writeoff NUMERIC,quantity_gross NUMERIC,quantity_net NUMERIC,cold_percent NUMERIC,hot_percent NUMERIC,quantity NUMERIC,can_modified BOOL,min_quantity NUMERIC,max_quantity NUMERIC,prepare_description TEXT,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change_group (id INTEGER,uuid TEXT,name TEXT,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS recipe_change_group_rule (id INTEGER,recipe_change_group_id INTEGER,include_menu_category_id INTEGER,include_menu_id INTEGER,exclude_menu_id INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS department (id INTEGER,name TEXT NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS shift (id INTEGER,uuid TEXT PRIMARY KEY,parent_uuid INTEGER,type TEXT NOT NULL,number INTEGER NOT NULL,user_id INTEGER,is_fiscal INTEGER,closed_comment TEXT,closed_amount INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,created_comment TEXT,created_amount INTEGER,updated_at INTEGER,closed_at INTEGERR,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS shift_amount (id INTEGER,uuid TEXT PRIMARY KEY,shift_uuid TEXT,legal_entity_id INTEGER,type TEXT NOT NULL,amount INTEGER NOT NULL,created_at INTEGER NOT NULL,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS shift_transaction (id INTEGER,uuid TEXT PRIMARY KEY,shift_uuid TEXT NOT NULL,type TEXT NOT NULL,finance_category_id INTEGER,is_fiscal INTEGER,legal_entity_id INTEGER,amount INTEGER NOT NULL,comment TEXT,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER,deleted_at INTEGER,processed_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS finance_category (id INTEGER,parent_id INTEGER,name TEXT NOT NULL,is_active BOOLEAN,allow_replenishment BOOLEAN,allow_expense BOOLEAN,allow_transfer BOOLEAN,allow_in_terminal BOOLEAN,created_at INTEGER NOT NULL,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_fiscal (id INTEGER,uuid TEXT,receipt_uuid TEXT,type TEXT,kkt_doc_number INTEGER,kkt_doc_sign TEXT,kkt_receipt_number INTEGER,kkt_total INTEGER,kkt_shift_number INTEGER,created_at INTEGER,updated_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt (id INTEGER,uuid TEXT NOT NULL,shift_uuid TEXT NOT NULL,order_uuid TEXT NOT NULL,legal_entity_id INTEGER,taxation TEXT,type TEXT,is_fiscal INTEGER DEFAULT 0,is_printed INTEGER DEFAULT 0,is_paid INTEGER DEFAULT 0,waiting_correction INTEGER DEFAULT 0,total_amount INTEGER DEFAULT 0,reset_amount INTEGER DEFAULT 0,discount_id INTEGER,discount_amount INTEGER,discount_base_percent INTEGER,discount_base_sum INTEGER,created_by INTEGER,created_at INTEGER,closed_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `order` (id INTEGER,uuid TEXT NOT NULL,shift_uuid TEXT NOT NULL,table_id INTEGER,number INTEGER,status TEXT DEFAULT 'created',is_closed INTEGER DEFAULT 0,is_shipped INTEGER DEFAULT 0,is_printed_predcheck INTEGER DEFAULT 0,is_delivery INTEGER DEFAULT 0,is_paid INTEGER DEFAULT 0,comment TEXT,client_uuid TEXT,number_guests INTEGER,created_by INTEGER,created_at INTEGER,closed_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS order_status (id INTEGER,name TEXT,title TEXT,color TEXT,is_active INTEGER DEFAULT 1,created_at INTEGER,updated_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_item (id INTEGER,uuid TEXT NOT NULL,receipt_uuid TEXT NOT NULL,return_uuid TEXT,menu_id INTEGER,recipe_id INTEGER,menu_price INTEGER DEFAULT 0,price INTEGER DEFAULT 0,recipe_price INTEGER DEFAULT 0,discount_id INTEGER,discount_amount INTEGER,discount_receipt INTEGER,quantity NUMERIC DEFAULT 1,expense_bonus INTEGER,total INTEGER DEFAULT 0,is_recipe_change BOOLEAN,comment TEXT,replenishment_bonus INTEGER,deleted_reason TEXT,in_work BOOLEAN DEFAULT 0,status TEXT,markcode TEXT,rr_status TEXT,rr_description TEXT,lmchz_status TEXT,lmchz_description TEXT,oism_status TEXT,oism_description TEXT,discount_base_percent INTEGER,discount_base_sum INTEGER,created_at INTEGER,created_by INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS hall (id INTEGER,name TEXT NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS `table` (id INTEGER,hall_id INTEGER NOT NULL,name TEXT NOT NULL,x NUMERIC NOT NULL,y NUMERIC NOT NULL,width NUMERIC NOT NULL,height NUMERIC NOT NULL,shape TEXT NOT NULL,max_guests INTEGER NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS payment_type (id INTEGER,type TEXT NOT NULL,name TEXT NOT NULL,is_fiscal INTEGER,is_active INTEGER,icon TEXT NOT NULL,image TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS receipt_payment (id INTEGER,uuid TEXT NOT NULL,payment_type_id INTEGER NOT NULL,receipt_uuid TEXT NOT NULL,amount INTEGER,system_uuid TEXT,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS kkt_task (uuid TEXT PRIMARY KEY,timestamp INTEGER NOT NULL,kkt_name TEXT NOT NULL,kkt_fiskalnumber TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,answer TEXT DEFAULT '{}',error_code INTEGER,error_message TEXT,is_completed NUMERIC NOT NULL,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS barcode (id INTEGER,menu_id INTEGER NOT NULL,barcode TEXT NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS kkt (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,type TEXT,name TEXT,data TEXT,configuration_version TEXT,serial_number TEXT,model_name TEXT,ffd_version TEXT,fn_version TEXT,fn_number TEXT,fn_validity_date TEXT,organization_name TEXT,organization_inn TEXT,organization_address TEXT,registration_number TEXT,ofd_name TEXT,taxation_types TEXT,last_success_connection_at INTEGER,not_sent_first_doc_number INTEGER,not_sent_count INTEGER,network_error TEXT,ofd_error TEXT,fn_error TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,legal_entity_id INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::Critical},
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS printer (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,type TEXT,name TEXT,data TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::Critical},
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS acquiring (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,name TEXT,type TEXT,data TEXT,payment_type_id INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::Critical},
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS scanner (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,type TEXT,name TEXT,data TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         {QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS scale (uuid TEXT PRIMARY KEY,terminal_user_id INTEGER,protocol TEXT,is_active INTEGER,is_auto_weight INTEGER,name TEXT,data TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"), MigrationStatement::Critical},
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS legal_entity (id INTEGER,uuid TEXT PRIMARY KEY,parent_id INTEGER,type TEXT,taxation TEXT,name TEXT,reverse_name TEXT,inn TEXT,kpp TEXT,legal_address TEXT,post_address TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS discount (id INTEGER,type TEXT NOT NULL,name TEXT NOT NULL,percent INTEGER NOT NULL,sum INTEGER NOT NULL,description TEXT,entity TEXT NOT NULL,entity_io_type TEXT NOT NULL,calc_type TEXT NOT NULL,for TEXT,is_active BOOLEAN DEFAULT FALSE,is_default BOOLEAN DEFAULT FALSE,is_steps BOOLEAN DEFAULT FALSE,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS discount_step (id INTEGER,discount_id INTEGER NOT NULL,step INTEGER,percent INTEGER,up_amount INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS kkt_payment_object (id INTEGER,system_code TEXT NOT NULL,system_name TEXT NOT NULL,name TEXT,created_at INTEGER,updated_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS tap (id INTEGER,name TEXT NOT NULL,created_by INTEGER,created_at TEXT,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("id" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS keg (id INTEGER,uuid TEXT NOT NULL,menu_id INTEGER,nomenclature_id INTEGER,quantity INTEGER,used_quantity INTEGER,tap_id INTEGER,markcode TEXT,rr_status TEXT,rr_description TEXT,produced_at INTEGER,opened_at INTEGER,expired_at INTEGER,rotted_at INTEGER,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                         QStringLiteral(R"sql(CREATE TABLE IF NOT EXISTS keg_action (id INTEGER,uuid TEXT NOT NULL,keg_uuid TEXT NOT NULL,quantity INTEGER,type TEXT NOT NULL,receipt_item_uuid TEXT,tap_id INTEGER,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE ("uuid" ASC) ON CONFLICT REPLACE))sql"),
                     });
}

// Removes the base tables with all their rows, including the columns later steps added to them and
// any indexes or triggers attached to them. Tables created by other steps, such as docs_in_box or
// removed_record, are not in the array and stay. The migrations table is dropped as well, and with
// it the record of which steps were applied.
bool InitMigration::down(const QSqlDatabase &db)
{
    // The texts are built at run time from the array, so the names are kept in one place and each
    // gets the same DROP form.
    QStringList statements;
    // SQL cannot bind a table name as a parameter, so it is joined into the text; the names are
    // constants of this file. The entry shift gives "DROP TABLE IF EXISTS shift". The entries for
    // order and table carry their own backticks, because both words are SQL keywords and the
    // statement would not parse without them. IF EXISTS covers a table that is absent, such as
    // changes, which the up step does not create.
    for (const char *table : initDroppedTables)
        statements << QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table);
    // The statements go to the helper in array order. With no foreign keys declared, a table can
    // be dropped before or after those that refer to it, for instance receipt ahead of
    // receipt_item.
    return migrateDown(db, KV_MIGRATION_LOG(InitMigration, name()), statements);
}
