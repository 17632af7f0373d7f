/*
 * Runs the flow that adds a line to an order, from the dispatcher down to the rows, and checks its
 * answer as well as its traces. Each test starts with a new bench holding a shift, a small
 * catalogue and an empty order. The test dispatches arguments, then reads the result back with SQL
 * and from the journal and the table announcements the bench recorded. The order of preparation
 * matters: rows go in first, the in-memory models are refreshed from them, and the recordings are
 * cleared last, so that only the flow's own work is seen.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "futurewait.h"
#include "kegrecords.h"
#include "menuseed.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>
#include <QThread>

using namespace FlowRecords;

namespace {

// Fourteen digits with a leading zero, as a GTIN stands in a DataMatrix. The barcode table is
// seeded with mid(1), the thirteen digits 4601234567890, so a scan is found only if the flow
// bridges the two forms.
const QByteArray Gtin("04601234567890");
// GTIN after "01", serial after "21", then the group separator that ends the serial. The literal
// is split after \x1d because a hex escape takes in every hex digit that follows, and "93abcd"
// would become part of it.
const QByteArray DataMatrix = "01" + Gtin + "21SERIAL1\x1d" "93abcd";
// After "22" come the article 00123 and the weight 00750 in grams. The seeded barcode
// 2200123000000 has the same article with zeros for the weight.
const QByteArray WeightLabel("2200123007505");

// The flow takes "markcode" as base64 text, which lets the separator byte 0x1d travel inside JSON.
// Base64 output is pure ASCII, so fromLatin1 loses nothing.
QString base64(const QByteArray &code)
{
    return QString::fromLatin1(code.toBase64());
}

} // namespace

// "create_receipt_item" on a real database through the dispatcher. Order o-1
// (selected, in shift shift-1) is empty; menu 7 is a dish of 100, menu 8 marked
// goods (payment object 31) with barcode Gtin, menu 9 a draft drink poured from
// keg k-1 (30 in all, 20 used), menu 10 is on the stop list, menu 11 is sold by
// weight under the scale article 00123.
class TestCreateReceiptItemFlow : public QObject
{
    Q_OBJECT
private:
    // Made anew in init() and dropped in cleanup(), so rows, model contents and recorded signals
    // never pass from one test to the next.
    std::unique_ptr<FlowBench> m_bench;

    // Takes the arguments by value because it may add to them; the caller's object stays as it
    // was, and positionWithoutLegalEntity() sends the same one twice.
    FlowBench::Outcome create(QJsonObject args)
    {
        // Only a call with an id gets the default quantity. A bare scan such as {"markcode": ...}
        // goes out without "qty", so its quantity has to come from the code itself.
        if (!args.contains("qty") && args.value("id").toInt() != 0)
            args.insert("qty", 1);
        return m_bench->dispatch("create_receipt_item", args);
    }
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) { return m_bench->scalar(sql, binds); }
    // Lines are deleted softly, so a plain count would include removed ones. Only a NULL
    // deleted_at counts as live here.
    int liveLines() { return scalar("SELECT COUNT(*) FROM receipt_item WHERE deleted_at IS NULL").toInt(); }
    // Gives the line with the highest rowid, so with several lines in the table it is the one
    // inserted last. Read it straight after the create() it belongs to.
    QString onlyLine() { return scalar("SELECT uuid FROM receipt_item ORDER BY rowid DESC LIMIT 1").toString(); }
    // SQL cannot bind a column name, so it is put into the text, while the uuid is bound. Pass
    // only column names written in the test.
    QVariant lineColumn(const QString &uuid, const char *name)
    {
        return scalar(QStringLiteral("SELECT %1 FROM receipt_item WHERE uuid = ?").arg(QLatin1String(name)), {uuid});
    }
    void setHoreca(bool horeca)
    {
        // The change is made on a local copy and takes effect with set(); the other settings of
        // the point are kept.
        PointConfig config = m_bench->env().pointConfig.get();
        config.is_horeca = horeca;
        m_bench->env().pointConfig.set(config);
    }
    // The journal and the receipt table are compared with zero, not with an earlier state, so this
    // fits only a test in which nothing has been journalled and no receipt stored, not even a
    // soft-deleted one. A failed QCOMPARE leaves this helper alone: the calling test goes on to
    // its next statement.
    void expectNothingWritten(int linesBefore = 0)
    {
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->inserted.isEmpty());
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QCOMPARE(liveLines(), linesBefore);
        QCOMPARE(scalar("SELECT COUNT(*) FROM receipt").toInt(), 0);
    }
    void seedCatalogue()
    {
        // Column assignments shared by the five positions, extended with a comma where one needs
        // more. A common legal entity and taxation let their lines meet in one receipt.
        const QString where = QStringLiteral("legal_entity_uuid = 'le-1', taxation = 'osn'");
        QStringList statements{
            MenuSeed::menu(7, 1, where), MenuSeed::menu(8, 2, where + ", kkt_payment_object_id = 31"),
            MenuSeed::menu(9, 3, where), MenuSeed::menu(10, 4, where + ", is_stopped = 1"),
            MenuSeed::menu(11, 5, where + ", price = 1000")};
        for (const QString &sql : MenuSeed::split(statements))
            m_bench->exec(sql);
        // The uuids follow the ids, "n-7" for 7, and the tests compare lines and modifiers with
        // them. Id 9 is left out because its row needs one more column.
        for (int id : {7, 8, 10, 11})
            m_bench->exec("INSERT INTO nomenclature (id, uuid, type, name, created_at, updated_at) "
                          "VALUES (?, ?, 'goods', 'n', 1, 1)",
                          {id, QStringLiteral("n-%1").arg(id)});
        // The sale specification is what sets this row apart from the other goods; selling
        // position 9 without a "keg_uuid" is expected to be refused.
        m_bench->exec("INSERT INTO nomenclature (id, uuid, type, name, created_at, updated_at, sale_specification) "
                      "VALUES (9, 'n-9', 'goods', 'beer', 1, 1, 'keg_alcohol')");
        m_bench->exec("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, 1, 'товар'), "
                      "(31, 31, 'маркированный')");
        // The first code is the GTIN without its leading zero, the second the scale article with
        // an empty weight.
        m_bench->exec("INSERT INTO barcode (id, menu_id, barcode) VALUES (1, 8, ?), (2, 11, '2200123000000')",
                      {QString::fromLatin1(Gtin.mid(1))});
        // The qualified name is needed: inside its own initialiser the variable keg already hides
        // the function of the same name.
        Keg keg = FlowRecords::keg("k-1", 20);
        keg.markcode = "keg-code";
        keg.rr_status = "ok";
        keg.rr_description = "checked";
        m_bench->store(keg);
        AppEnv &env = m_bench->env();
        // The models hold their own copy of the tables, so they are refreshed after all inserts; a
        // position added later stays unknown to them until the next update.
        awaitFuture(env.menuModel.update());
        awaitFuture(env.barcodeModel.update());
        env.kktPaymentObjectModel.update();
        // This update is not awaited through a future, so its result is polled for while the event
        // loop runs. Waiting for object 31, the one of the marked goods, keeps a test from
        // starting with a half-filled catalogue.
        QTRY_COMPARE(env.kktPaymentObjectModel.kktPaymentObjectById(31).system_code, 31);
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        User user;
        user.id = 5;
        user.access = QString(30, 'a');
        m_bench->env().user.set(user);
        m_bench->openShift();
        seedCatalogue();
        // The order is both stored and selected, and the two copies have to agree. A test that
        // changes one changes the other as well, as receiptFoundOrRevived() does.
        m_bench->store(order("o-1"));
        m_bench->env().selectedOrder.set(order("o-1"));
        // Comes last, so that the announcements caused by the seeding are not taken for the
        // flow's.
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // A dish of 100 by 1.5: a new "full" receipt of the general shift, one
    // line priced 100 with total 150, the answer [false], four tables
    // announced after the commit, every new row journalled.
    void addsLineInNewReceipt()
    {
        const FlowBench::Outcome outcome = create({{"id", 7}, {"qty", 1.5}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(outcome.values.size(), 1);
        // The type is checked too, since toBool() alone is also false for a value that is no
        // boolean at all.
        QVERIFY(outcome.values.first().isBool() && !outcome.values.first().toBool());
        const QString line = onlyLine();
        QCOMPARE(lineColumn(line, "price").toInt(), 100);
        QCOMPARE(lineColumn(line, "total").toInt(), 150);
        QCOMPARE(lineColumn(line, "status").toString(), "pending");
        QCOMPARE(lineColumn(line, "created_by").toInt(), 5);
        QCOMPARE(lineColumn(line, "nomenclature_uuid").toString(), "n-7");
        QCOMPARE(lineColumn(line, "rr_status").toString(), "");
        const QString receipt = lineColumn(line, "receipt_uuid").toString();
        QCOMPARE(scalar("SELECT type FROM receipt WHERE uuid = ?", {receipt}).toString(), "full");
        QCOMPARE(scalar("SELECT shift_uuid FROM receipt WHERE uuid = ?", {receipt}).toString(), "shift-1");
        // In SQL a NULL on either side makes the whole concatenation NULL, so one comparison
        // proves both columns filled.
        QCOMPARE(scalar("SELECT legal_entity_uuid || taxation FROM receipt WHERE uuid = ?", {receipt}).toString(),
                 "le-1osn");
        QCOMPARE(m_bench->journal(line).size(), 1);
        QCOMPARE(m_bench->journal(receipt).size(), 1);
        // One announcement carrying a set of four tables, not four announcements: listeners are
        // told once for the whole change.
        QCOMPARE(m_bench->tablesChanged.size(), 1);
        QCOMPARE(m_bench->tablesChanged.first(),
                 (QSet<QString>{"order", "receipt", "receipt_item", "receipt_item_recipe_change"}));

        // A second line of the same position goes into the same receipt, never merged.
        QVERIFY(create({{"id", 7}}).ok);
        QCOMPARE(liveLines(), 2);
        QCOMPARE(scalar("SELECT COUNT(*) FROM receipt").toInt(), 1);
    }

    // An order without a shift gets a "pre_payment" receipt without shift; a
    // soft-deleted unpaid receipt of the same legal entity comes back to life.
    void receiptFoundOrRevived()
    {
        Order noShift = order("o-1");
        noShift.shift_uuid.clear();
        m_bench->store(noShift);
        m_bench->env().selectedOrder.set(noShift);
        QVERIFY(create({{"id", 7}}).ok);
        // No WHERE is needed while this is the only receipt. The expected text ends in the colon
        // because the shift part is empty.
        QCOMPARE(scalar("SELECT type || ':' || COALESCE(shift_uuid, '') FROM receipt").toString(), "pre_payment:");

        m_bench->store(order("o-1"));
        m_bench->env().selectedOrder.set(order("o-1"));
        Receipt gone = receipt("r-1", "o-1");
        // Entity and taxation are set to those of position 7, so that the deleted receipt is one
        // its line could belong to.
        gone.legal_entity_uuid = "le-1";
        gone.taxation = "osn";
        gone.deleted_at = Past;
        m_bench->store(gone);
        QVERIFY(create({{"id", 7}}).ok);
        // The "pre_payment" receipt of the first half is still in the table, so landing in r-1
        // also shows that the flow passed it over once the order had its shift back.
        QCOMPARE(lineColumn(onlyLine(), "receipt_uuid").toString(), "r-1");
        // NULL and 0 are both accepted as "not deleted".
        QVERIFY(scalar("SELECT deleted_at FROM receipt WHERE uuid = 'r-1'").isNull()
                || scalar("SELECT deleted_at FROM receipt WHERE uuid = 'r-1'").toLongLong() == 0);
    }

    // A draft drink: the keg's used volume grows, one "sale" action, the line
    // carries the keg's marking, six tables announced. Exactly the rest fits.
    void kegSale()
    {
        // 30 in the keg less 20 used leaves 10, so this is the largest quantity that passes;
        // refusals_data() has 10.5 turned down.
        const FlowBench::Outcome outcome = create({{"id", 9}, {"qty", 10.0}, {"keg_uuid", "k-1"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        const QString line = onlyLine();
        QCOMPARE(scalar("SELECT used_quantity FROM keg WHERE uuid = 'k-1'").toDouble(), 30.0);
        // Type, volume, line and user are all in the condition, so a count of 1 means a single
        // action that is right in each of them.
        QCOMPARE(scalar("SELECT COUNT(*) FROM keg_action WHERE type = 'sale' AND quantity = 10 AND "
                        "receipt_item_uuid = ? AND created_by = 5",
                        {line})
                     .toInt(),
                 1);
        QCOMPARE(lineColumn(line, "markcode").toString(), "keg-code");
        QCOMPARE(lineColumn(line, "tspiot_status").toString(), "ok");
        QCOMPARE(lineColumn(line, "lmchz_status").toString(), "cancel");
        QCOMPARE(m_bench->journal("k-1").size(), 1);
        QCOMPARE(m_bench->tablesChanged.first().size(), 6);
    }

    // Refusals in the order the steps make them; nothing written or journalled.
    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        // Three things are wrong at once: the shift is closed, position 10 is stopped and discount
        // 99 was never seeded. The message tells which check came first. Rows like this fix the
        // order of the checks, so moving a step in the flow changes the expected text.
        QTest::newRow("promotion condition before access")
            << QJsonObject{{"id", 10}, {"have_reward", true}, {"discount_id", 99}} << "no access"
            << "Не выполнено условие акции" << "";
        QTest::newRow("access before menu") << QJsonObject{{"id", 404}} << "no access" << "Невозможно изменить заказ!"
                                            << "Смена закрыта";
        QTest::newRow("unknown menu") << QJsonObject{{"id", 404}} << "" << "Позиция меню не найдена" << "";
        QTest::newRow("neither id nor code") << QJsonObject{} << "" << "Позиция меню не найдена и код маркировки пустой"
                                             << "";
        QTest::newRow("stop list") << QJsonObject{{"id", 10}} << "" << "Позиция меню в стоп-листе" << "";
        QTest::newRow("keg missing") << QJsonObject{{"id", 9}} << "" << "Не указана кега" << "";
        // The quote would end an SQL text literal if the value were pasted into a statement; the
        // expected answer is the plain "not found".
        QTest::newRow("keg unknown") << QJsonObject{{"id", 9}, {"keg_uuid", "k'--"}} << ""
                                     << "Кег привязанная к крану не найдена" << "";
        QTest::newRow("keg volume") << QJsonObject{{"id", 9}, {"qty", 10.5}, {"keg_uuid", "k-1"}} << ""
                                    << "Объем больше, чем осталось в кеге" << "";
        QTest::newRow("keg rotted") << QJsonObject{{"id", 9}, {"keg_uuid", "k-1"}} << "rotted"
                                    << "Истек срок годности" << "";
        // The null is a sign for refusals() to send no "qty" at all; a row that merely omits it
        // gets 1.
        QTest::newRow("missing qty") << QJsonObject{{"id", 7}, {"qty", QJsonValue()}} << ""
                                     << "Невозможно изменить заказ!" << "Неверное количество";
        QTest::newRow("negative qty") << QJsonObject{{"id", 7}, {"qty", -1}} << "" << "Невозможно изменить заказ!"
                                      << "Неверное количество";
        // 3e7 by 100 is 3,000,000,000, more than the 2,147,483,647 of a 32-bit int. The refusal
        // comes from the calculation, whereas 1e13 in the next row is already refused as an
        // argument.
        QTest::newRow("quantity beyond the money fields")
            << QJsonObject{{"id", 7}, {"qty", 3e7}} << "" << "Невозможно рассчитать чек"
            << "Сумма превышает допустимый предел";
        QTest::newRow("quantity beyond exact arithmetic") << QJsonObject{{"id", 7}, {"qty", 1e13}} << ""
                                                          << "Неверные данные" << "qty";
        QTest::newRow("negative free price") << QJsonObject{{"id", 7}, {"free_price", -5}} << ""
                                             << "Невозможно применить цену" << "Цена не может быть отрицательной";
        QTest::newRow("quantity as text") << QJsonObject{{"id", 7}, {"qty", "150"}} << "" << "Неверные данные" << "qty";
        QTest::newRow("free price as text")
            << QJsonObject{{"id", 7}, {"free_price", "150"}} << "" << "Неверные данные" << "free_price";
        QTest::newRow("modifier price as text")
            << QJsonObject{{"id", 7},
                           {"is_mod", true},
                           {"mod_items", QJsonObject{{"modItems", QJsonArray{QJsonObject{
                                                                   {"qty", 1}, {"price", "30"}, {"recipeChangeToId", 3}}}}}}}
            << "" << "Неверные данные" << "price";
        // Position 7 exists and could be sold, so it is the unreadable code that causes the
        // refusal; the code is not ignored just because an id was given.
        QTest::newRow("malformed code") << QJsonObject{{"id", 7}, {"markcode", "!!!"}} << ""
                                        << "Код маркировки не найден" << "";
        QTest::newRow("unknown code") << QJsonObject{{"markcode", base64("0104600000000001")}} << ""
                                      << "Код маркировки не найден" << "";
        // The GTIN is known, yet the goods are marked and the code names no single item. The next
        // row reaches the same refusal through the id.
        QTest::newRow("code of marked goods without serial")
            << QJsonObject{{"markcode", base64("01" + Gtin)}} << "" << "Отсканируйте DataMatrix" << "";
        QTest::newRow("id of marked goods without serial")
            << QJsonObject{{"id", 8}, {"markcode", base64("01" + Gtin)}} << "" << "Отсканируйте DataMatrix" << "";
    }
    void refusals()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, description);
        if (setup == "no access")
            m_bench->closeShift(1);
        // The expiry date lies an hour ahead, so only rotted_at can be the reason for the refusal.
        if (setup == "rotted") {
            m_bench->exec("UPDATE keg SET expired_at = ?, rotted_at = ?",
                          {QDateTime::currentSecsSinceEpoch() + 3600, Past});
        }
        // An explicit null is taken out and a missing quantity becomes 1, so every other row fails
        // for its own reason and not for want of a quantity.
        if (args.value("qty").isNull() && args.contains("qty"))
            args.remove("qty");
        else if (!args.contains("qty"))
            args.insert("qty", 1);
        m_bench->clearSeen();
        // Dispatched directly, since create() would put back the quantity just removed.
        const FlowBench::Outcome outcome = m_bench->dispatch("create_receipt_item", args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        if (description != "*")
            QCOMPARE(outcome.description, description);
        else
            QVERIFY(!outcome.description.isEmpty());
        expectNothingWritten();
        // There is one keg, so no condition is needed; its 20 used must be untouched even where
        // the flow got as far as checking the volume.
        QCOMPARE(scalar("SELECT used_quantity FROM keg").toDouble(), 20.0);
    }

    // A position put on the stop list while the menu list is reloaded (3,000
    // more positions, the reload reading the table before the write): once
    // both have ended, its scale label is refused, as its id is.
    void stopListedDuringAReloadIsRefusedOnScan()
    {
        // Ids 100 to 3099 keep clear of the seeded ones. With the five seeded positions the list
        // has 3005 rows, and its size makes the reload last long enough to overlap the stop.
        m_bench->exec("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3099) "
                      "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                      "created_at, updated_at) SELECT i, 'm-' || i, 'Блюдо', 100, 0, 1, 0, i, 1, 1 FROM n");
        AppEnv &env = m_bench->env();
        awaitFuture(env.menuModel.update());
        QCOMPARE(env.menuModel.rowCount(), 3005);
        // Deliberately not awaited here; the future is kept so that the test can wait for the
        // reload after the stop has been written.
        const VoidFuture reload = env.menuModel.update();
        // Gives the reload a head start, so that it can read the table while position 11 is still
        // on sale.
        QThread::msleep(2);
        const FlowBench::Outcome stop = m_bench->dispatch("change_stop_list_menu_flow", {{"menu_ids", QJsonArray{11}}});
        QVERIFY2(stop.ok, qPrintable(stop.message));
        awaitFuture(reload);
        // The stop is laid over the list on the model's thread, after the flow has answered.
        QTRY_VERIFY(env.menuModel.menuById(11).is_stopped);
        m_bench->clearSeen();
        // The label leads to the position through its barcode, the next call through its id; both
        // ways must see the stop.
        QCOMPARE(create({{"markcode", base64(WeightLabel)}}).message, "Позиция меню в стоп-листе");
        QCOMPARE(create({{"id", 11}}).message, "Позиция меню в стоп-листе");
        QCOMPARE(liveLines(), 0);
    }

    // Scanned codes: a DataMatrix gives quantity 1 whatever "qty" says and is
    // stored whole; the same code again is refused (by code or by id) except
    // at a restaurant, where only the GTIN is stored; a scale label of 750 g
    // gives 0.75.
    void scannedCodes()
    {
        QVERIFY(create({{"markcode", base64(DataMatrix)}, {"qty", 5}}).ok);
        QString line = onlyLine();
        QCOMPARE(lineColumn(line, "menu_id").toInt(), 8);
        QCOMPARE(lineColumn(line, "quantity").toDouble(), 1.0);
        // The stored value includes the serial and everything after it; this whole code is what
        // makes a repeat recognisable.
        QCOMPARE(lineColumn(line, "markcode").toString(), base64(DataMatrix));
        QCOMPARE(lineColumn(line, "rr_status").toString(), "pending");
        QCOMPARE(lineColumn(line, "oism_status").toString(), "pending");

        m_bench->clearSeen();
        // The first sale has already left its entries, so the journal is compared with this count
        // instead of zero.
        const int journalled = m_bench->journalCount();
        FlowBench::Outcome again = create({{"markcode", base64(DataMatrix)}});
        QCOMPARE(again.message, "Позиция с таким кодом маркировки уже есть");
        // The two ways of naming the position give different messages for the same duplicate, and
        // both are fixed here.
        again = create({{"id", 8}, {"markcode", base64(DataMatrix)}});
        QCOMPARE(again.message, "Позиция уже есть");
        QCOMPARE(m_bench->journalCount(), journalled);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QCOMPARE(liveLines(), 1);

        setHoreca(true);
        QVERIFY(create({{"markcode", base64(DataMatrix)}}).ok);
        QCOMPARE(liveLines(), 2);
        // What is stored is the base64 of the thirteen digits without the leading zero, the form
        // the barcode table uses. With no serial kept, two sales of one code cannot be told apart,
        // and the line awaits no check.
        QCOMPARE(lineColumn(onlyLine(), "markcode").toString(), base64(Gtin.mid(1)));
        QCOMPARE(lineColumn(onlyLine(), "rr_status").toString(), "");
        // The same serial-less code that refusals_data() has turned down outside a restaurant.
        QVERIFY(create({{"markcode", base64("01" + Gtin)}}).ok);
        setHoreca(false);

        QVERIFY(create({{"markcode", base64(WeightLabel)}}).ok);
        line = onlyLine();
        QCOMPARE(lineColumn(line, "menu_id").toInt(), 11);
        QCOMPARE(lineColumn(line, "quantity").toDouble(), 0.75);
        // 750 g is 0.75, and 0.75 by the price of 1000 is 750.
        QCOMPARE(lineColumn(line, "total").toInt(), 750);
    }

    // Modifiers: an added option is priced into the line; a removal adds
    // nothing and names what it removed (empty for unknown ids).
    void modifiers()
    {
        m_bench->exec("INSERT INTO recipe_change (id, uuid, type, name) VALUES (1, 'rc-1', 'add', 'extra')");
        m_bench->exec("INSERT INTO recipe_change_to (id, recipe_change_id, price) VALUES (3, 1, 30)");
        // The second item carries a price of 50 that must not count, one id that exists (7, "n-7")
        // and one that does not (404).
        const QJsonArray items{QJsonObject{{"qty", 2}, {"price", 30}, {"recipeChangeToId", 3}, {"stepQuantity", 1}},
                               QJsonObject{{"isRemoved", true}, {"price", 50}, {"remove_nomenclature_id", 7},
                                           {"remove_nomenclature_recipe_id", 404}}};
        const FlowBench::Outcome outcome =
            create({{"id", 7}, {"is_mod", true}, {"mod_items", QJsonObject{{"modItems", items}}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        const QString line = onlyLine();
        QCOMPARE(lineColumn(line, "is_recipe_change").toInt(), 1);
        const int added = scalar("SELECT total FROM receipt_item_recipe_change WHERE receipt_item_uuid = ? AND "
                                 "COALESCE(is_removed, 0) = 0",
                                 {line})
                              .toInt();
        // The surcharge is read back from its own row, so this checks that line and modifier
        // agree, not how large the surcharge is.
        QCOMPARE(lineColumn(line, "total").toInt(), 100 + added);
        // The three parts are joined by slashes: "n-7", nothing for the unknown recipe, and a
        // total of 0 in spite of the price sent.
        QCOMPARE(scalar("SELECT COALESCE(removed_nomenclature_uuid, '') || '/' || "
                        "COALESCE(removed_nomenclature_recipe_uuid, '') || '/' || total FROM "
                        "receipt_item_recipe_change WHERE is_removed = 1")
                     .toString(),
                 "n-7//0");
    }

    // A position of no legal entity and no taxation (as the demo menu's):
    // its lines share one receipt, so the count of an n-plus-one promotion
    // (every second line a reward, without the recipe's surcharge) runs
    // across them instead of starting again in a receipt of each line.
    void positionWithoutLegalEntity()
    {
        for (const QString &sql : MenuSeed::split({MenuSeed::menu(12, 6)}))
            m_bench->exec(sql);
        m_bench->exec("INSERT INTO nomenclature (id, uuid, type, name, created_at, updated_at) "
                      "VALUES (12, 'n-12', 'recipe', 'n', 1, 1)");
        m_bench->exec("INSERT INTO recipe (id, uuid, nomenclature_id, price, created_at, updated_at) "
                      "VALUES (4, 'rc-4', 12, 50, 1, 1)");
        // One counted line earns one reward, so the promotion alternates: the first line costs 100
        // + 50 = 150, the second only 100. With a receipt for each line the count would start
        // again and the second would cost 150 too.
        const QJsonObject args{{"id", 12}, {"recipe_id", 4}, {"have_discount", true}, {"n_plus_one_qtys", QJsonArray{1}}};
        QVERIFY(create(args).ok);
        const QString first = onlyLine();
        QVERIFY(create(args).ok);
        const QString second = onlyLine();
        QCOMPARE(scalar("SELECT COUNT(*) FROM receipt").toInt(), 1);
        QCOMPARE(lineColumn(second, "receipt_uuid"), lineColumn(first, "receipt_uuid"));
        QCOMPARE(lineColumn(first, "total").toInt(), 150);
        QCOMPARE(lineColumn(second, "total").toInt(), 100);
    }

    // A reward of an n-plus-one promotion of 2 over lines 1, 1, 1 links the
    // first two lines to the reward line, which takes the promotion discount.
    void rewardLinksBasis()
    {
        for (const QString &sql :
             MenuSeed::split({MenuSeed::discount(5, "NULL", "2", "is_to_all = 1, is_active = 1, calc_type = 'percent', "
                                                                 "percent = 10000")}))
            m_bench->exec(sql);
        for (int i = 0; i < 3; ++i)
            QVERIFY(create({{"id", 7}}).ok);
        // Taken before the reward exists, so that its line can be found as the one not among these
        // three, without relying on rowids.
        const QVariantList basis = m_bench->column("SELECT uuid FROM receipt_item ORDER BY rowid");
        const FlowBench::Outcome outcome = create({{"id", 7}, {"have_reward", true}, {"discount_id", 5}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        const QString reward = scalar("SELECT uuid FROM receipt_item WHERE uuid NOT IN (?, ?, ?)",
                                      {basis[0], basis[1], basis[2]})
                                   .toString();
        QCOMPARE(lineColumn(reward, "discount_id").toInt(), 5);
        QCOMPARE(lineColumn(reward, "discount_uuid").toString(), "d-5");
        // Two of the three earlier lines (the first two the order's query gives) now count for it.
        QCOMPARE(scalar("SELECT COUNT(*) FROM receipt_item WHERE discount_parent_receipt_item_uuid = ?", {reward})
                     .toInt(),
                 2);
        // Three lines less the two linked leaves one, free to count for a later reward. NULL and
        // an empty text both mean "not linked", and the reward itself is left out.
        QCOMPARE(scalar("SELECT COUNT(*) FROM receipt_item WHERE COALESCE(discount_parent_receipt_item_uuid, '') = "
                        "'' AND uuid <> ?",
                        {reward})
                     .toInt(),
                 1);
    }
};

// The .moc include that follows is required because a class with Q_OBJECT is defined in this .cpp;
// without it the meta-object code would be missing at link time.
KV_TEST_MAIN(TestCreateReceiptItemFlow)
#include "tst_createreceiptitemflow.moc"
