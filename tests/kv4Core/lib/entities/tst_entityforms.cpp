/*
 * Checks 26 entity types against the migrated schema and against the column names, bind values,
 * SQL literals and JSON they produce. Test rows are plain data that name a table, and static
 * hashes keyed by table name turn that name back into templated code for the matching type.
 * Records come in two shapes: keyed ones hold only an identifier and expose the defaults, while
 * filled ones carry hostile text and go through a real database. Columns and bind values are
 * matched by position, and a name may stand twice in a column list, so many checks depend on which
 * occurrence is looked up. A type added here has to go into both hashes and into either the column
 * list rows or the column count rows.
 */
#include "entityfixtures.h"
#include "testcaseregistry.h"

#include "entities/chzlog.h"
#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/kkttask.h"
#include "entities/kkttaskraw.h"
#include "entities/maxlog.h"
#include "entities/menu.h"
#include "entities/menugrouprule.h"
#include "entities/nplusonetoclient.h"
#include "entities/order.h"
#include "entities/printertask.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptmanual.h"
#include "entities/receiptmanualitem.h"
#include "entities/receiptpayment.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/shifttransaction.h"
#include "entities/sqlliteral.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "entities/tap.h"
#include "repos/entityrepo.h"
#include "testdatabase.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace EntityFixtures;

namespace {

// One entity type seen through the operations the tests compare.
struct Form
{
    QString table;
    // Names in bind order; a name can repeat when a type declares a property that the base part
    // also writes.
    QStringList columns;
    // Parallel to columns: the value at index i belongs to the name at index i.
    QVariantList binds;
    QJsonObject json;
};

// Takes a snapshot by value, so the result stays valid after the entity is gone and types with no
// common interface can share one set of checks.
template <typename T>
Form formOf(const T &entity)
{
    // Aggregate initialisation goes by position, so this order must follow the member order of
    // Form.
    return {entity.tableName(), entity.columns(), entity.bindValues(), entity.toJson()};
}

// A fresh record holding only its key.
template <typename T>
T keyed()
{
    // Tap and ChzLog are identified by id and req_id and take no uuid here. The branches need if
    // constexpr because only the chosen one is instantiated, so setUuid need not exist for those
    // two types.
    T entity;
    if constexpr (std::is_same_v<T, Tap>)
        entity.id = QStringLiteral("7");
    else if constexpr (std::is_same_v<T, ChzLog>)
        entity.req_id = QStringLiteral("r1");
    else
        entity.setUuid(QStringLiteral("u-1"));
    return entity;
}

// Gives each Tap field a value that differs from its default. The fromJsonDefaults test starts
// from this record, so a field that comes back empty or 0 there was really reset. The deletion
// time 4102444800 is above 2147483647, so it survives the round trip only if 64 bits are kept all
// the way. valueTuples relies on the id "3" and on the name text beginning with "nam".
Tap filledTap()
{
    Tap tap;
    tap.id = QStringLiteral("3");
    tap.name = hostileText(QStringLiteral("name"));
    tap.created_by = 9;
    tap.created_at = 100;
    tap.updated_at = 200;
    tap.deleted_at = 4102444800LL;
    return tap;
}

// The code is padded with two spaces on each side because the constructor trims it, as valueTuples
// shows with "  ABC123  " becoming ABC123. The round trip then compares the trimmed text on both
// sides.
ChzLog filledChzLog()
{
    return ChzLog(hostileText(QStringLiteral("req")), qint64(1000), QStringLiteral("  ") + hostileText("code") + "  ",
                  hostileText(QStringLiteral("inst")), hostileText(QStringLiteral("version")));
}

// The uuid passed to filledEntity contains an apostrophe, a closing parenthesis and a second
// statement. Pasted into SQL without escaping or binding, it would end the literal early; here it
// must come back unchanged as ordinary text.
template <typename T>
T filled()
{
    if constexpr (std::is_same_v<T, Tap>)
        return filledTap();
    else if constexpr (std::is_same_v<T, ChzLog>)
        return filledChzLog();
    else
        return filledEntity<T>(QStringLiteral("u-1'); DELETE FROM `order`; --"));
}

// Writes the record into its table of a migrated database, reads every row back
// and compares the full JSON of what was read with what was written.
template <typename T>
void roundTrip()
{
    // A new database for each call keeps the table free of rows from other cases, which the row
    // count of 1 below depends on.
    TestDatabase db;
    db.migrate();
    const T written = filled<T>();
    // The insert hands back a future. Without the wait, the SELECT could run before the row is
    // written and find nothing.
    EntityRepo::insertAsGiven(written).waitForFinished();
    // The backticks are required because one of the tables is called order, which is an SQL
    // keyword.
    const QList<T> read = readAll<T>(QStringLiteral("SELECT * FROM `%1`").arg(written.tableName()));
    // QCOMPARE leaves the function on failure, so first() below is never called on an empty list.
    QCOMPARE(read.size(), 1);
    // QJsonObject keeps its keys sorted, so the two texts do not depend on the order in which
    // fields were added.
    QCOMPARE(QJsonDocument(read.first().toJson()).toJson(), QJsonDocument(written.toJson()).toJson());
    QCOMPARE(read.first().toJson(), written.toJson());
}

// Pairs a table name with a deferred builder. The temporary T exists only to ask for its name; the
// keyed record is created when the function is called, so each test row gets a fresh one.
template <typename T>
std::pair<QString, std::function<Form()>> keyedForm()
{
    return {T().tableName(), [] { return formOf(keyed<T>()); }};
}

// Same pairing as keyedForm, with the type-specific round trip behind a signature that no longer
// mentions T.
template <typename T>
std::pair<QString, std::function<void()>> roundTripCase()
{
    return {T().tableName(), [] { roundTrip<T>(); }};
}

// Built on first use and shared by the tests through a reference. Table names must be unique among
// the types, since a second entry with the same name would replace the first. Looking up a name
// that is not here yields an empty function, and calling that throws, so table names in the data
// rows have to match tableName() exactly.
const QHash<QString, std::function<Form()>> &keyedForms()
{
    static const QHash<QString, std::function<Form()>> forms = {
        keyedForm<Order>(), keyedForm<ReceiptItemStatusAt>(), keyedForm<Receipt>(), keyedForm<ReceiptPayment>(),
        keyedForm<ReceiptFiscal>(), keyedForm<ReceiptItemRecipeChange>(), keyedForm<ReceiptItem>(),
        keyedForm<ReceiptManual>(), keyedForm<ReceiptManualItem>(), keyedForm<Shift>(), keyedForm<ShiftAmount>(),
        keyedForm<ShiftTransaction>(), keyedForm<Client>(), keyedForm<NPlusOneToClient>(), keyedForm<MaxLog>(),
        keyedForm<Menu>(), keyedForm<MenuGroupRule>(), keyedForm<TableBooking>(), keyedForm<TableBookingToTable>(),
        keyedForm<Keg>(), keyedForm<KegAction>(), keyedForm<Tap>(), keyedForm<KktTask>(), keyedForm<KktTaskRaw>(),
        keyedForm<PrinterTask>(), keyedForm<ChzLog>(),
    };
    return forms;
}

// An explicit JSON null, which is different from the Undefined value that QJsonObject returns for
// an absent key.
QJsonValue jsonNull() { return QJsonValue(QJsonValue::Null); }

} // namespace

// Qt Test calls a slot with the suffix _data first and then runs the slot of the same name once
// per row. The column names given to addColumn must match the QFETCH variables in name and type.
class TestEntityForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every column an entity names exists in the migrated schema, values of
    // every type survive the trip, and hostile texts are stored verbatim.
    void roundTripThroughTable_data()
    {
        QTest::addColumn<QString>("table");
        // Rows come from keyedForms, so a type registered there is also expected in the round trip
        // cases. The hash gives no fixed row order, which is harmless because each case has its
        // own database.
        for (const QString &table : keyedForms().keys())
            QTest::newRow(qPrintable(table)) << table;
    }
    void roundTripThroughTable()
    {
        static const QHash<QString, std::function<void()>> cases = {
            roundTripCase<Order>(), roundTripCase<ReceiptItemStatusAt>(), roundTripCase<Receipt>(),
            roundTripCase<ReceiptPayment>(), roundTripCase<ReceiptFiscal>(), roundTripCase<ReceiptItemRecipeChange>(),
            roundTripCase<ReceiptItem>(), roundTripCase<ReceiptManual>(), roundTripCase<ReceiptManualItem>(),
            roundTripCase<Shift>(), roundTripCase<ShiftAmount>(), roundTripCase<ShiftTransaction>(),
            roundTripCase<Client>(), roundTripCase<NPlusOneToClient>(), roundTripCase<MaxLog>(), roundTripCase<Menu>(),
            roundTripCase<MenuGroupRule>(), roundTripCase<TableBooking>(), roundTripCase<TableBookingToTable>(),
            roundTripCase<Keg>(), roundTripCase<KegAction>(), roundTripCase<Tap>(), roundTripCase<KktTask>(),
            roundTripCase<KktTaskRaw>(), roundTripCase<PrinterTask>(), roundTripCase<ChzLog>(),
        };
        QFETCH(QString, table);
        // Catches a type that was added to keyedForms but not to the cases above; without it the
        // call below would hit an empty function.
        QVERIFY(cases.contains(table));
        // A failing QCOMPARE inside roundTrip returns only from roundTrip, not from this slot, so
        // code placed after this call would still run.
        cases.value(table)();
    }

    // Spells out the full order for seven tables, and columnCounts covers the other 19. Tap and
    // chz_logs must be here because their lists do not end with uuid, created_at, updated_at,
    // which columnCounts demands.
    void columnLists_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("receipt_manual")
            << "receipt_manual"
            << QStringList{"id", "shift_uuid", "legal_entity_uuid", "type", "invoice_uuid", "taxation",
                           "correction_type", "correction_base_date", "correction_base_number", "cash", "cashless",
                           "total", "other", "credit", "prepay", "created_by", "deleted_at", "uuid", "created_at",
                           "updated_at"};
        QTest::newRow("receipt_manual_item")
            << "receipt_manual_item"
            << QStringList{"id", "receipt_manual_uuid", "nomenclature_uuid", "name", "quantity", "price", "total",
                           "vat", "created_by", "deleted_at", "uuid", "created_at", "updated_at"};
        // created_at and updated_at appear twice: at indexes 11 and 12 as the shift's own
        // properties, and at 15 and 16 as the base names. Removing the repeats would shift the
        // positions of the bind values.
        QTest::newRow("shift") << "shift"
                               << QStringList{"id", "parent_uuid", "type", "created_comment", "closed_comment",
                                              "created_amount", "closed_amount", "number", "user_id", "is_fiscal",
                                              "created_by", "created_at", "updated_at", "closed_at", "uuid",
                                              "created_at", "updated_at"};
        // uuid stands both first, as a property, and at index 6, as a base name.
        // table_booking_to_table repeats it in the same way.
        QTest::newRow("n_plus_one_to_client")
            << "n_plus_one_to_client"
            << QStringList{"uuid", "discount_uuid", "client_uuid", "total_quantity", "remain_quantity", "deleted_at",
                           "uuid", "created_at", "updated_at"};
        QTest::newRow("tap") << "tap"
                             << QStringList{"id", "name", "created_by", "created_at", "updated_at", "deleted_at"};
        QTest::newRow("chz_logs") << "chz_logs"
                                  << QStringList{"req_id", "req_timestamp", "code", "inst", "version", "is_sync"};
        QTest::newRow("table_booking_to_table")
            << "table_booking_to_table"
            << QStringList{"uuid", "table_booking_uuid", "table_uuid", "created_by", "deleted_at", "uuid",
                           "created_at", "updated_at"};
    }
    void columnLists()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        // The lists are compared whole, including order and repeats, because values are paired
        // with names by position.
        QCOMPARE(keyedForms().value(table)().columns, columns);
    }

    void columnCounts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        // Each count includes the three base names and any repeats. For receipt, 25 is 22 property
        // columns plus 3 base ones, the same 22 that changedFields expects in the full change
        // mask.
        const QList<std::tuple<const char *, int, const char *>> cases = {
            {"order", 26, "id"},         {"receipt_item_status_at", 9, "id"}, {"receipt", 25, "id"},
            {"receipt_payment", 11, "id"}, {"receipt_fiscal", 12, "id"}, {"receipt_item_recipe_change", 19, "id"},
            {"receipt_item", 46, "id"},  {"shift_amount", 9, "id"},      {"shift_transaction", 15, "id"},
            {"client", 18, "id"},        {"max_logs", 11, "id"},         {"menu", 44, "id"},
            {"menu_group_rule", 12, "uuid"}, {"table_booking", 14, "uuid"}, {"keg", 18, "id"},
            {"keg_action", 11, "id"},    {"kkt_task", 22, "uuid"},       {"kkt_task_raw", 15, "uuid"},
            {"printer_task", 16, "uuid"},
        };
        for (const auto &[table, count, first] : cases)
            QTest::newRow(table) << QString(table) << count << QString(first);
    }
    // Each tuple has as many values as the column list has names, and the list
    // ends with the three base names.
    void columnCounts()
    {
        QFETCH(QString, table);
        QFETCH(int, count);
        QFETCH(QString, first);
        const Form form = keyedForms().value(table)();
        QCOMPARE(form.table, table);
        QCOMPARE(form.columns.size(), count);
        QCOMPARE(form.binds.size(), count);
        QCOMPARE(form.columns.first(), first);
        // The tail starts at count - 3, so for order with 26 columns it covers indexes 23 to 25.
        QCOMPARE(form.columns.mid(count - 3), (QStringList{"uuid", "created_at", "updated_at"}));
    }

    // How a record holding only its key writes its other fields: zero integers
    // as null or 0 by the stored flag, empty texts as null, the base times as numbers.
    void emptyFields_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<QString>("sql");
        // The JSON and SQL expectations are separate arguments because the two forms can differ
        // for one field: an empty chz_logs inst is "" in JSON but NULL in SQL, while an empty tap
        // name is "" and ''. The tag reads like "order.id".
        const auto row = [](const char *table, const char *key, const QJsonValue &json, const char *sql) {
            QTest::addRow("%s.%s", table, key) << QString(table) << QString(key) << json << QString(sql);
        };
        row("order", "id", jsonNull(), "NULL");
        row("order", "discount_id", jsonNull(), "NULL");
        row("order", "number_guests", 0, "0");
        row("order", "status", jsonNull(), "NULL");
        row("order", "is_paid", false, "0");
        // Order has no time property of its own, so the lookup lands on the base place, where zero
        // stays 0. Compare receipt.created_at below, which is NULL in SQL for the same zero.
        row("order", "created_at", 0, "0");
        row("receipt_item_status_at", "preparing_at", 0, "0");
        row("receipt_item_status_at", "ready_at", jsonNull(), "NULL");
        row("receipt_item_status_at", "created_by", 0, "0");
        row("receipt", "total_amount", 0, "0");
        row("receipt", "discount_base_sum", 0, "0");
        row("receipt", "discount_id", jsonNull(), "NULL");
        row("receipt", "created_at", 0, "NULL"); // the property place is stored first
        row("receipt", "updated_at", 0, "NULL");
        row("receipt_payment", "amount", 0, "0");
        row("receipt_payment", "payment_type_id", jsonNull(), "NULL");
        row("receipt_fiscal", "kkt_doc_number", 0, "0");
        row("receipt_item_recipe_change", "price", 0, "0");
        row("receipt_item_recipe_change", "recipe_change_to_id", jsonNull(), "NULL");
        row("receipt_item_recipe_change", "quantity", 0, "0");
        row("receipt_item", "quantity", 0, "0");
        row("receipt_item", "price", jsonNull(), "NULL");
        row("receipt_manual", "id", jsonNull(), "NULL");
        row("receipt_manual", "cashless", 0, "0");
        row("receipt_manual", "deleted_at", jsonNull(), "NULL");
        // This type keeps its base times as text, so the empty value is an empty string and not
        // the number 0; table_booking does the same.
        row("receipt_manual", "created_at", "", "''");
        row("receipt_manual_item", "quantity", 0, "0");
        row("shift", "created_amount", 0, "0");
        row("shift", "created_by", jsonNull(), "NULL");
        row("shift", "closed_at", jsonNull(), "NULL");
        row("shift", "updated_at", 0, "NULL");
        row("shift_amount", "legal_entity_id", jsonNull(), "NULL");
        row("shift_transaction", "legal_entity_id", 0, "0");
        row("shift_transaction", "amount", 0, "0");
        row("shift_transaction", "finance_category_id", jsonNull(), "NULL");
        row("shift_transaction", "deleted_at", jsonNull(), "NULL");
        // Some defaults are not zero: both client flags start as true and
        // menu.max_discount_percent starts at 100. A keyed record must write these and not a
        // blank.
        row("client", "is_male", true, "1");
        row("client", "is_active", true, "1");
        row("client", "bonus_balance", 0, "0");
        row("client", "total_spent", 0, "0");
        row("client", "discount_id", jsonNull(), "NULL");
        row("client", "firstname", jsonNull(), "NULL");
        row("n_plus_one_to_client", "total_quantity", 0, "0");
        row("n_plus_one_to_client", "deleted_at", jsonNull(), "NULL");
        row("menu", "price", 0, "0");
        row("menu", "sort_position", 0, "0");
        row("menu", "category_id", jsonNull(), "NULL");
        row("menu", "max_discount_percent", 100, "100");
        row("menu_group_rule", "is_include", jsonNull(), "NULL");
        row("menu_group_rule", "created_by", 0, "0");
        row("table_booking", "number_guests", jsonNull(), "NULL");
        row("table_booking", "updated_at", "", "''");
        row("keg", "id", jsonNull(), "NULL");
        row("keg", "menu_id", 0, "0");
        row("keg", "created_by", 0, "0");
        row("keg", "deleted_at", jsonNull(), "NULL");
        row("keg", "tap_id", jsonNull(), "NULL");
        row("keg", "quantity", 0, "0");
        row("kkt_task", "attempts", 0, "0");
        row("kkt_task", "terminal_user_id", jsonNull(), "NULL");
        row("kkt_task", "error_code", jsonNull(), "NULL");
        row("printer_task", "attempts", 0, "0");
        row("tap", "name", "", "''");
        row("tap", "created_by", 0, "0");
        row("tap", "deleted_at", jsonNull(), "NULL");
        row("chz_logs", "inst", "", "NULL");
        row("chz_logs", "is_sync", false, "0");
    }
    void emptyFields()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QJsonValue, json);
        QFETCH(QString, sql);
        const Form form = keyedForms().value(table)();
        // Checked on its own because value() gives Undefined for an absent key, and a field
        // written as null must still be present.
        QVERIFY(form.json.contains(key));
        QCOMPARE(form.json.value(key), json);
        // indexOf returns the first occurrence, so for a repeated name this renders the property's
        // value and not the base one. The key must be in the column list, as at() does not accept
        // -1.
        QCOMPARE(SqlLiteral::render(form.binds.at(form.columns.indexOf(key))), sql);
    }

    // Texts: apostrophes doubled in the literal tuple, unchanged in JSON; doubles
    // in their shortest form; a record keyed by its own uuid property carries it at both places.
    void valueTuples()
    {
        Order order = keyed<Order>();
        order.comment = QStringLiteral("it's");
        order.number_guests = -5;
        // The fragment works because comment and number_guests are neighbours in the tuple. The
        // apostrophe is doubled, the negative number is unquoted, and these tuples have no space
        // after the comma, unlike those of Tap and ChzLog below.
        QVERIFY(order.sqlValues().contains(QStringLiteral(",'it''s',-5,")));
        QCOMPARE(order.toJson().value("comment"), QJsonValue("it's"));

        ReceiptItemRecipeChange change = keyed<ReceiptItemRecipeChange>();
        change.quantity = 0.5;
        change.step_quantity = 1000000;
        QCOMPARE(change.bindValues().at(change.columns().indexOf("quantity")), QVariant(0.5));
        // step_quantity comes directly before quantity. One million is written as 1e+06, which is
        // shorter than 1000000, and 0.5 stays as it is; the bind value checked above remains a
        // double and is not turned into text.
        QVERIFY(change.sqlValues().contains(QStringLiteral(",1e+06,0.5,")));

        KktTask task = keyed<KktTask>();
        const QVariantList binds = task.bindValues();
        QCOMPARE(binds.first(), QVariant(QStringLiteral("u-1")));
        // lastIndexOf reaches the base place of uuid, while first() above reads the property
        // place; both must hold the same key.
        QCOMPARE(binds.at(task.columns().lastIndexOf("uuid")), QVariant(QStringLiteral("u-1")));

        // Ten characters end just after "nam", so the check shows the quoting of id and name
        // without depending on the hostile part of the text.
        QCOMPARE(filledTap().sqlValues().left(10), QStringLiteral("('3', 'nam"));
        Tap noId;
        // A null id becomes NULL while an empty name becomes '', and of the zero integers only
        // deleted_at, the last one, turns into NULL.
        QVERIFY(noId.sqlValues().startsWith(QStringLiteral("(NULL, '', 0, 0, 0, NULL)")));
        // The timestamp is passed as a number but written as quoted text. The code loses its outer
        // spaces, the two empty texts become NULL and the unset is_sync flag becomes 0.
        QCOMPARE(ChzLog("r1", qint64(1000), "  ABC123  ", "", "").sqlValues(),
                 QStringLiteral("('r1', '1000', 'ABC123', NULL, NULL, 0)"));
    }

    // Reading JSON: a key that is missing keeps the field, a value of the wrong
    // type gives the field's default, keys of no property are ignored.
    void fromJsonDefaults_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("expected");
        const auto row = [](const char *name, const char *table, const char *input, const char *key,
                            const QJsonValue &expected) {
            QTest::newRow(name) << QString(table) << QByteArray(input) << QString(key) << expected;
        };
        row("uuid not text", "order", R"({"uuid": 5})", "uuid", "");
        row("time not whole", "order", R"({"updated_at": 12.5})", "updated_at", 0);
        row("time as text", "order", R"({"updated_at": "12"})", "updated_at", 0);
        row("time missing keeps", "order", R"({"comment": "x"})", "created_at", 0);
        row("number from text", "order", R"({"number_guests": "abc"})", "number_guests", 0);
        // JSON null counts as a wrong type here, so the field falls back to its default, which for
        // is_male is true and not false.
        row("null keeps default", "client", R"({"is_male": null})", "is_male", true);
        // Undefined means that toJson has no such key, so unknown input is not carried through to
        // the output.
        row("unknown key", "order", R"({"no_such_key": 1})", "no_such_key", QJsonValue(QJsonValue::Undefined));
        row("V3 time not text", "table_booking", R"({"created_at": 5})", "created_at", "");
        // The tap starts with id "3", so a null result shows that the number 7 was neither
        // converted to text nor ignored in favour of the old value.
        row("tap id number", "tap", R"({"id": 7, "name": "Left"})", "id", jsonNull());
        // The filled tap has a name beforehand, so the empty result means that a missing key
        // resets this field. The chz_logs row with a missing code shows the same for ChzLog.
        row("tap name missing", "tap", R"({"id": "7"})", "name", "");
        row("tap created_by text", "tap", R"({"created_by": "9"})", "created_by", 0);
        row("chz is_sync number", "chz_logs", R"({"is_sync": 1})", "is_sync", false);
        row("chz is_sync true", "chz_logs", R"({"is_sync": true})", "is_sync", true);
        row("chz code missing", "chz_logs", R"({"req_id": "r"})", "code", "");
    }
    void fromJsonDefaults()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, input);
        QFETCH(QString, key);
        QFETCH(QJsonValue, expected);
        const QJsonObject json = QJsonDocument::fromJson(input).object();
        // Order, Client and TableBooking start from defaults, so for them a kept field and a reset
        // field look alike. Tap and ChzLog start from filled records, which makes a reset visible.
        // A table named in a row above needs an entry here.
        static const QHash<QString, std::function<QJsonObject(const QJsonObject &)>> readers = {
            {"order", [](const QJsonObject &j) { Order e; e.fromJson(j); return e.toJson(); }},
            {"client", [](const QJsonObject &j) { Client e; e.fromJson(j); return e.toJson(); }},
            {"table_booking", [](const QJsonObject &j) { TableBooking e; e.fromJson(j); return e.toJson(); }},
            {"tap", [](const QJsonObject &j) { Tap e = filledTap(); e.fromJson(j); return e.toJson(); }},
            {"chz_logs", [](const QJsonObject &j) { ChzLog e = filledChzLog(); e.fromJson(j); return e.toJson(); }},
        };
        QCOMPARE(readers.value(table)(json).value(key), expected);
    }

    // Which fields a record journals: the setters mark their property (even with
    // an equal value), the base setters mark nothing, own time setters do.
    void changedFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        // changedJson is expected to carry these three keys in each row, even when nothing is
        // marked, so that an entry still identifies its record and times.
        const QStringList base{"uuid", "created_at", "updated_at"};
        QTest::newRow("untouched order") << "untouched order" << base;
        QTest::newRow("packing status change") << "packing status change" << QStringList{"status"} + base;
        QTest::newRow("keg used quantity") << "keg used quantity" << QStringList{"used_quantity"} + base;
        QTest::newRow("equal value marks") << "equal value marks" << QStringList{"comment"} + base;
        QTest::newRow("n+1 update") << "n+1 update" << QStringList{"total_quantity", "remain_quantity"} + base;
        QTest::newRow("receipt own time") << "receipt own time" << base;
        // The first 22 receipt columns already include the record's own created_at and updated_at,
        // so only uuid is added to complete the set.
        QTest::newRow("new receipt") << "new receipt" << keyed<Receipt>().columns().mid(0, 22) + QStringList{"uuid"};
    }
    void changedFields()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        QJsonObject changed;
        quint64 mask = 0;
        if (name == "untouched order") {
            changed = filledEntity<Order>("u").changedJson();
        } else if (name == "packing status change") {
            Order order = filledEntity<Order>("u");
            order.setStatus(QStringLiteral("packaged"));
            order.setUpdatedAt(1700009999);
            changed = order.changedJson();
            mask = order.changedMask;
            QCOMPARE(changed.value("status"), QJsonValue("packaged"));
            QCOMPARE(changed.value("updated_at"), QJsonValue(1700009999));
            // Only bit 18, for status, is set although setUpdatedAt was called too. Order's time
            // setter belongs to the base and leaves the mask alone, yet the new time still appears
            // in the JSON.
            QCOMPARE(mask, quint64(1) << 18);
        } else if (name == "keg used quantity") {
            Keg keg = filledEntity<Keg>("u");
            keg.setUsedQuantity(2.5);
            keg.setUpdatedAt(1700009999);
            changed = keg.changedJson();
        } else if (name == "equal value marks") {
            Order order;
            // Assigns the value the field already holds. The key must still be journaled, so the
            // setter may not skip marking when nothing differs.
            order.setComment(order.comment);
            changed = order.changedJson();
        } else if (name == "n+1 update") {
            NPlusOneToClient counter = filledEntity<NPlusOneToClient>("u");
            counter.setTotalQuantity(3);
            counter.setRemainQuantity(1);
            // This type takes its update time as text, where Order and Keg take a number.
            counter.setUpdatedAt(QStringLiteral("2024-01-01T00:00:00.000Z"));
            changed = counter.changedJson();
        } else if (name == "receipt own time") {
            Receipt receipt;
            receipt.setUpdatedAt(5);
            // Receipt declares updated_at as a property, so its setter marks bit 20. The set of
            // JSON keys stays the same because updated_at is among the base keys anyway, which is
            // why the mask is checked directly.
            QCOMPARE(receipt.changedMask, quint64(1) << 20);
            changed = receipt.changedJson();
        } else if (name == "new receipt") {
            Receipt receipt;
            receipt.markAllChanged();
            // (1 << 22) - 1 sets bits 0 to 21, one for each property column. The cast to quint64
            // keeps the shift in the same 64-bit type as the mask.
            QCOMPARE(receipt.changedMask, (quint64(1) << 22) - 1);
            changed = receipt.changedJson();
        }
        QStringList actual = changed.keys();
        actual.sort();
        // A JSON object holds each key once, so repeats in the expected list are dropped and both
        // sides are sorted before comparing. A row name that matches no branch leaves the object
        // empty and fails here.
        keys.removeDuplicates();
        keys.sort();
        QCOMPARE(actual, keys);
    }

    // A zero own time is stored as NULL (the first of the two values of a column wins).
    void ownTimesStoredOnce()
    {
        TestDatabase db;
        db.migrate();
        Receipt receipt = keyed<Receipt>();
        receipt.order_uuid = QStringLiteral("o");
        EntityRepo::insertAsGiven(receipt).waitForFinished();
        // In SQLite, typeof of a NULL is the text 'null', so joining two of them gives "nullnull"
        // and not NULL. A time stored as 0 would read "integer" instead.
        QCOMPARE(db.scalar("SELECT typeof(created_at) || typeof(updated_at) FROM receipt").toString(),
                 QStringLiteral("nullnull"));
        // JSON still reports 0, so the NULL exists only in the stored row.
        QCOMPARE(receipt.toJson().value("created_at"), QJsonValue(0));
    }

    // Goes through the four combinations of the two times. A shift is open only when created_at is
    // set and closed_at is 0; a fresh record with both unset does not count as open.
    void shiftIsOpen()
    {
        Shift shift;
        QVERIFY(!shift.isOpen());
        shift.closed_at = 5;
        QVERIFY(!shift.isOpen());
        shift.created_at = 1;
        QVERIFY(!shift.isOpen());
        shift.closed_at = 0;
        QVERIFY(shift.isOpen());
    }
};

// The class is declared in a .cpp file, so the moc output included below must stay: it supplies
// the meta-object through which Qt Test finds the slots.
KV_TEST_GUILESS_MAIN(TestEntityForms)
#include "tst_entityforms.moc"
