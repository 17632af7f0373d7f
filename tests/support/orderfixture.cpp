/*
 * Fills a test database with orders, receipts, their lines and payments, and the tables around
 * them. `order`, `receipt`, `item` and `payment` lay the caller's values over default columns and
 * pass the result to `row`, which does one INSERT and takes `created_at` from a counting clock
 * when none is given. `fillStandard` builds one fixed set with them, rich in edge cases: deleted
 * rows, null beside empty references, rows whose parent does not exist. Tests rely on its exact
 * sums and times, so a changed value can shift results elsewhere.
 */
#include "orderfixture.h"

#include "testdatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

QVariantMap with(QVariantMap base, const QVariantMap &values)
{
    // The caller's value wins over a default of the same name: `is_paid` 1 replaces the receipt's
    // 0.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace

void OrderFixture::row(const QString &table, QVariantMap values)
{
    // A `created_at` passed as null counts as given and stays null.
    if (!values.contains(QStringLiteral("created_at")))
        values.insert(QStringLiteral("created_at"), nextTime());
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    // A table or column name cannot be bound, so these are spliced into the text. The map lists
    // its keys and its values in the same key order, so the values bound below meet their columns.
    const QString sql = QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                            .arg(table, values.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QSqlQuery query(m_db.service().database());
    bool ok = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    ok = ok && query.exec();
    // On failure this marks the running test as failed and returns from `row` alone; the caller
    // goes on with its next row.
    QVERIFY2(ok, qPrintable(table + QStringLiteral(": ") + query.lastError().text()));
}

void OrderFixture::order(const QString &uuid, const QVariantMap &values)
{
    row(QStringLiteral("order"), with({{"uuid", uuid}, {"updated_at", 1}}, values));
}

void OrderFixture::receipt(const QString &uuid, const QString &orderUuid, const QString &type,
                           const QVariantMap &values)
{
    // By default an open, unprinted receipt of le-1; a test passes null or `empty()` to take the
    // legal entity away.
    row(QStringLiteral("receipt"), with({{"uuid", uuid},
                                         {"order_uuid", orderUuid},
                                         {"type", type},
                                         {"legal_entity_uuid", "le-1"},
                                         {"taxation", "osn"},
                                         {"is_paid", 0},
                                         {"is_printed", 0},
                                         {"updated_at", 1}},
                                        values));
}

void OrderFixture::item(const QString &uuid, const QString &receiptUuid, const QVariantMap &values)
{
    // A line is by default menu 10, costs nothing and is not in work, so tests name only what
    // matters to them.
    row(QStringLiteral("receipt_item"), with({{"uuid", uuid},
                                              {"receipt_uuid", receiptUuid},
                                              {"menu_id", 10},
                                              {"total", 0},
                                              {"in_work", 0},
                                              {"updated_at", 1}},
                                             values));
}

void OrderFixture::payment(const QString &uuid, const QString &receiptUuid, int amount, const QVariantMap &values)
{
    row(QStringLiteral("receipt_payment"), with({{"uuid", uuid},
                                                 {"receipt_uuid", receiptUuid},
                                                 {"amount", amount},
                                                 {"payment_type_id", 1},
                                                 {"updated_at", 1}},
                                                values));
}

void OrderFixture::set(const QString &table, const QString &uuid, const QString &column, const QVariant &value)
{
    // Touches the one column: `updated_at` stays as it was. A uuid without a row changes nothing.
    m_db.scalar(QStringLiteral("UPDATE `%1` SET %2 = ? WHERE uuid = ?").arg(table, column), {value, uuid});
}

int OrderFixture::count(const QString &table) const
{
    // Counts every row, deleted ones and orphans included.
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt();
}

qint64 OrderFixture::nextTime()
{
    // Steps first, then returns: from 100 the next times are 110 and 120. Rows without a time of
    // their own thus sort in the order they were inserted; a given time does not move the clock.
    return m_clock += 10;
}

void OrderFixture::fillStandard()
{
    // Bound as SQL NULL. The set uses it beside `empty()`, so that queries meet both ways of
    // having no reference.
    const QVariant null;

    // Vocabulary: menus 10, 11 (department 1), 12 (no department), 13, 16
    // (department 2), 14 (strong alcohol, age-restricted, department 1), 15
    // (age-restricted, no department).
    for (const auto &[id, department, nomenclature, ageRestricted] :
         QList<std::tuple<int, QVariant, int, int>>{{10, 1, 6, 0},
                                                    {11, 1, 6, 0},
                                                    {12, null, 6, 0},
                                                    {13, 2, 6, 0},
                                                    {14, 1, 5, 1},
                                                    {15, null, 6, 1},
                                                    {16, 2, 6, 0}})
        row(QStringLiteral("menu"), {{"id", id},
                                     {"uuid", QStringLiteral("menu-%1").arg(id)},
                                     {"name", QStringLiteral("Menu %1").arg(id)},
                                     {"price", 100},
                                     {"is_bulk", 0},
                                     {"is_active", 1},
                                     {"is_free_price", 0},
                                     {"sort_position", id},
                                     {"department_id", department},
                                     {"nomenclature_id", nomenclature},
                                     {"is_age_restricted", ageRestricted},
                                     {"updated_at", 1}});
    // Menu 14 alone points here. Menu 15 is age-restricted as well but points to the plain
    // nomenclature 6, so a query that confuses the two properties shows.
    row(QStringLiteral("nomenclature"),
        {{"id", 5}, {"uuid", "nom-5"}, {"sale_specification", "strong_alcohol"}, {"updated_at", 1}});
    row(QStringLiteral("nomenclature"),
        {{"id", 6}, {"uuid", "nom-6"}, {"sale_specification", "plain"}, {"updated_at", 1}});
    // Matches the "le-1" and "osn" that receipts get by default.
    row(QStringLiteral("legal_entity"),
        {{"id", 1}, {"uuid", "le-1"}, {"type", "ooo"}, {"taxation", "osn"}, {"name", "Кафе"}});
    row(QStringLiteral("shift"), {{"uuid", "shift-1"}, {"type", "general"}, {"number", 1}});
    // No order or receipt of the set names shift-2: it is the case of an empty shift.
    row(QStringLiteral("shift"), {{"uuid", "shift-2"}, {"type", "general"}, {"number", 2}});
    for (const auto &[id, name, active] :
         QList<std::tuple<int, QString, int>>{{1, "created", 0}, {3, "cooking", 1}, {5, "packaged", 1}})
        row(QStringLiteral("order_status"),
            {{"id", id}, {"name", name}, {"title", name.toUpper()}, {"is_active", active}});

    // The three orders differ in how shift and client are held: set, null and empty.
    order(QStringLiteral("order-1"), {{"shift_uuid", "shift-1"}, {"client_uuid", "client-1"}, {"number", "1"}});
    order(QStringLiteral("order-2"), {{"shift_uuid", null}, {"client_uuid", null}, {"number", "2"}});
    order(QStringLiteral("order-3"), {{"shift_uuid", empty()}, {"client_uuid", empty()}, {"number", "3"}});
    // Shares shift-1 with order-1: counting the shift's orders gives 1 without deleted ones and 2
    // with them.
    order(QStringLiteral("order-deleted"), {{"shift_uuid", "shift-1"}, {"deleted_at", 5}, {"number", "4"}});

    // order-1, with a shift and a client.
    receipt("r1-full-paid", "order-1", "full",
            {{"is_paid", 1}, {"is_printed", 1}, {"created_at", 1000}, {"shift_uuid", "shift-1"}});
    // Printed but not paid, while the draft below is neither and has no legal entity or taxation.
    receipt("r1-full-open", "order-1", "full", {{"is_printed", 1}, {"created_at", 1100}, {"shift_uuid", "shift-1"}});
    receipt("r1-full-draft", "order-1", "full",
            {{"created_at", 1150}, {"legal_entity_uuid", null}, {"taxation", null}, {"shift_uuid", "shift-1"}});
    // The advance (900) and the prepayment (950) are older than the first full receipt (1000)
    // though inserted after it, so sorting by insertion and by time give different results.
    receipt("r1-advance", "order-1", "advance", {{"is_paid", 1}, {"created_at", 900}});
    receipt("r1-prepay", "order-1", "pre_payment", {{"is_paid", 1}, {"created_at", 950}});
    // Names the receipt it returns; its lines name the single lines in the same way.
    receipt("r1-return", "order-1", "return", {{"is_paid", 1}, {"return_uuid", "r1-full-paid"}, {"created_at", 1200}});
    receipt("r1-full-deleted", "order-1", "full", {{"deleted_at", 1300}, {"created_at", 1250}});
    // order-2, without a shift or a client.
    receipt("r2-pre-open", "order-2", "pre_payment", {{"shift_uuid", null}, {"created_at", 2000}});
    // Null in the receipt above, empty here: two unpaid prepayments without a shift.
    receipt("r2-pre-empty", "order-2", "pre_payment", {{"shift_uuid", empty()}, {"created_at", 2050}});
    receipt("r2-pre-paid", "order-2", "pre_payment", {{"is_paid", 1}, {"shift_uuid", empty()}, {"created_at", 2100}});
    // The receipt has a shift although its order has none, so the shift of one cannot stand for
    // that of the other.
    receipt("r2-full", "order-2", "full", {{"shift_uuid", "shift-1"}, {"created_at", 2200}});
    receipt("r2-full-paid", "order-2", "full", {{"is_paid", 1}, {"shift_uuid", "shift-1"}, {"created_at", 2300}});
    // order-3, with an empty shift and client.
    receipt("r3-pre-deleted", "order-3", "pre_payment", {{"deleted_at", 3100}, {"created_at", 3050}});
    // Has no `created_at` here, so its time comes from the clock.
    receipt("r3-pre-emptyle", "order-3", "pre_payment", {{"legal_entity_uuid", empty()}, {"taxation", empty()}});
    // An order that has no row here.
    receipt("rg-full", "order-ghost", "full", {{"shift_uuid", null}});

    // 400 here and 600 for the steak make the 1000 that p-full-paid pays.
    item("i-soup", "r1-full-paid", {{"menu_id", 10}, {"total", 400}, {"in_work", 1}, {"created_at", 1001}});
    item("i-steak", "r1-full-paid",
         {{"menu_id", 11},
          {"recipe_id", 7},
          {"total", 600},
          {"in_work", 1},
          {"created_at", 1002},
          {"markcode", "CODE-A"}});
    // The live lines of this receipt come to 300 + 200 + 0 = 500; with the deleted tea it would be
    // 550.
    item("i-tea", "r1-full-open",
         {{"menu_id", 10}, {"recipe_id", 7}, {"total", 300}, {"created_at", 1101}, {"markcode", "CODE-B"}});
    // Hangs on i-tea as its discount parent. The next line has an empty parent instead, which must
    // read as none.
    item("i-vodka", "r1-full-open",
         {{"menu_id", 14},
          {"total", 200},
          {"created_at", 1103},
          {"egais_status", "blocked"},
          {"discount_parent_receipt_item_uuid", "i-tea"}});
    // Same menu as i-tea but without its recipe, so grouping by menu alone would merge the two.
    item("i-tea-2", "r1-full-open",
         {{"menu_id", 10}, {"created_at", 1104}, {"discount_parent_receipt_item_uuid", empty()}});
    // Deleted, yet it keeps a mark code, a blocked status and a write-off reason: a query on one
    // of these finds it unless it also tests `deleted_at`.
    item("i-tea-deleted", "r1-full-open",
         {{"menu_id", 10},
          {"total", 50},
          {"created_at", 1105},
          {"deleted_at", 1106},
          {"warehouse_writeoff_reason_uuid", "wr-1"},
          {"markcode", "CODE-D"},
          {"egais_status", "blocked"}});
    // Its 200 equals the payment p-prepay.
    item("i-cake", "r1-prepay", {{"menu_id", 13}, {"total", 200}, {"created_at", 951}});
    // Returns the soup in full, 400, the amount of p-return. It has a mark code although the soup
    // line has none.
    item("i-soup-back", "r1-return",
         {{"menu_id", 10}, {"total", 400}, {"return_uuid", "i-soup"}, {"markcode", "CODE-C"}, {"created_at", 1201}});
    // A deleted return: the steak counts as not returned, and of the 1000 sold only 400 has come
    // back.
    item("i-steak-back-deleted", "r1-return",
         {{"menu_id", 11}, {"total", 600}, {"return_uuid", "i-steak"}, {"deleted_at", 1210}, {"created_at", 1202}});
    // The line itself is live; only its receipt is deleted, which a query on lines alone cannot
    // see.
    item("i-bread", "r1-full-deleted", {{"menu_id", 12}, {"total", 70}, {"created_at", 1251}});
    item("i2-juice", "r2-pre-open", {{"menu_id", 15}, {"total", 150}, {"created_at", 2001}});
    item("i2-juice-deleted", "r2-pre-open",
         {{"menu_id", 15}, {"total", 150}, {"deleted_at", 2003}, {"created_at", 2002}});
    item("i2-salad", "r2-pre-paid", {{"menu_id", 16}, {"total", 250}, {"created_at", 2101}});
    item("i2-fries", "r2-full", {{"menu_id", 10}, {"total", 90}, {"created_at", 2201}});
    // A return line in another order that returns order-1's tea.
    item("i2-back-tea", "r2-full", {{"menu_id", 10}, {"total", 300}, {"return_uuid", "i-tea"}, {"created_at", 2202}});
    item("i2-cola", "r2-full-paid", {{"menu_id", 16}, {"total", 80}, {"created_at", 2301}});
    // Line and receipt are both deleted here, while for the olive after it only the receipt is.
    item("i3-deleted-wine", "r3-pre-deleted",
         {{"menu_id", 14}, {"total", 500}, {"deleted_at", 3060}, {"created_at", 3051}});
    item("i3-olive", "r3-pre-deleted", {{"menu_id", 12}, {"total", 40}, {"created_at", 3052}});
    // Its receipt exists but the order does not, so a join down to the order loses this line.
    item("ig-water", "rg-full", {{"menu_id", 10}, {"total", 30}});
    // Rows that name a receipt which has no row.
    item("i-orphan", "r-missing", {{"menu_id", 99}, {"total", 25}, {"egais_status", "blocked"}});

    // Payment and lines agree at 1000.
    payment("p-full-paid", "r1-full-paid", 1000);
    // Pays 100 of 500, leaving 400. Counting deleted rows on both sides gives 150 of 550, again
    // 400, so a test of the remainder alone would not notice them.
    payment("p-full-open", "r1-full-open", 100);
    payment("p-full-open-deleted", "r1-full-open", 50, {{"deleted_at", 1150}});
    payment("p-advance", "r1-advance", 300);
    payment("p-prepay", "r1-prepay", 200);
    payment("p-return", "r1-return", 400);
    // A live payment under a deleted receipt, equal to the 70 of its line i-bread.
    payment("p-full-deleted-rcpt", "r1-full-deleted", 70);
    payment("p-orphan", "r-missing", 25);

    // Two fiscal rows for one receipt, at 1010 and 1020: a join on receipts doubles it, and the
    // latest is f-2.
    row("receipt_fiscal",
        {{"uuid", "f-1"}, {"receipt_uuid", "r1-full-paid"}, {"kkt_doc_number", 1}, {"created_at", 1010}});
    row("receipt_fiscal",
        {{"uuid", "f-2"}, {"receipt_uuid", "r1-full-paid"}, {"kkt_doc_number", 2}, {"created_at", 1020}});
    row("receipt_fiscal", {{"uuid", "f-3"}, {"receipt_uuid", "r1-full-deleted"}, {"kkt_doc_number", 3}});
    row("receipt_fiscal", {{"uuid", "f-4"}, {"receipt_uuid", "r1-return"}, {"kkt_doc_number", 4}});

    // The id yields the other numbers, so a value tells its row: 501 has price 5010 and time 501.
    // A default `QVariant` for `deletedAt` is stored as NULL.
    const auto recipeChange = [this](const QString &uuid, int id, const QString &item, const QVariant &deletedAt) {
        row("receipt_item_recipe_change", {{"id", id},
                                           {"uuid", uuid},
                                           {"receipt_item_uuid", item},
                                           {"price", id * 10},
                                           {"total", id * 10},
                                           {"quantity", 1},
                                           {"created_at", id},
                                           {"updated_at", id},
                                           {"deleted_at", deletedAt}});
    };
    // The steak has one live and one deleted change. The rows after them are live themselves, but
    // hang on a deleted line, on a line of a deleted receipt and on a line whose order is missing.
    recipeChange("rc-1", 501, "i-steak", {});
    recipeChange("rc-2", 502, "i-steak", 9);
    recipeChange("rc-3", 503, "i-tea-deleted", {});
    recipeChange("rc-4", 504, "i-bread", {});
    recipeChange("rc-g", 505, "ig-water", {});

    // Both kegs hold menu 11, and only the first is live.
    row("keg", {{"uuid", "keg-1"}, {"menu_id", 11}, {"quantity", 50}, {"used_quantity", 5}});
    row("keg", {{"uuid", "keg-2"}, {"menu_id", 11}, {"quantity", 30}, {"used_quantity", 1}, {"deleted_at", 7}});
    row("keg_action",
        {{"uuid", "ka-1"}, {"keg_uuid", "keg-1"}, {"type", "sale"}, {"receipt_item_uuid", "i-steak"}, {"quantity", 1}});
    // A deleted action on a live keg: the live sale from keg-1 is 1, not 3.
    row("keg_action", {{"uuid", "ka-2"},
                       {"keg_uuid", "keg-1"},
                       {"type", "sale"},
                       {"receipt_item_uuid", "i-tea"},
                       {"quantity", 2},
                       {"deleted_at", 8}});
    // Live, though both its keg and its receipt line are deleted.
    row("keg_action",
        {{"uuid", "ka-3"}, {"keg_uuid", "keg-2"}, {"type", "sale"}, {"receipt_item_uuid", "i-tea-deleted"}});
    row("keg_action", {{"uuid", "ka-g"}, {"keg_uuid", "keg-2"}, {"type", "sale"}, {"receipt_item_uuid", "ig-water"}});

    // The only delivery of order-1 is deleted, so the order has a row here but no delivery in
    // force.
    row("order_delivery",
        {{"id", 1}, {"uuid", "d-1"}, {"order_uuid", "order-1"}, {"client_name", "Анна"}, {"deleted_at", 6}});
    // Times are text in this table, and any text in `deleted_at` marks a deleted row. Order-1 has
    // a live and a deleted booking, order-2 a deleted one only.
    row("table_booking",
        {{"uuid", "tb-1"}, {"order_uuid", "order-1"}, {"name", "Иван"}, {"created_at", "t"}, {"updated_at", "t"}});
    row("table_booking",
        {{"uuid", "tb-2"}, {"order_uuid", "order-1"}, {"created_at", "t"}, {"updated_at", "t"}, {"deleted_at", "t"}});
    row("table_booking",
        {{"uuid", "tb-3"}, {"order_uuid", "order-2"}, {"created_at", "t"}, {"updated_at", "t"}, {"deleted_at", "t"}});
    // Only the soup has a status row, so an inner join would drop the other lines.
    row("receipt_item_status_at",
        {{"id", 1}, {"uuid", "rsa-1"}, {"receipt_item_uuid", "i-soup"}, {"preparing_at", 1003}, {"updated_at", 1}});
}

std::unique_ptr<TestDatabase> OrderFixture::standardDatabase()
{
    auto db = std::make_unique<TestDatabase>();
    // Creates the tables, so it has to come before the rows.
    db->migrate();
    // The fixture is a temporary that works on the database and goes at the end of this line; the
    // caller gets the database alone, and a new fixture over it starts its own clock.
    OrderFixture(*db).fillStandard();
    return db;
}
