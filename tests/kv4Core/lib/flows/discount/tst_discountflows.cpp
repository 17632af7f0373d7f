#include "appcore/appcore.h"
#include "selectionreader.h"
#include "appcore/appenv.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "logcapture.h"
#include "services/mathcore/mathcoreservice.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTime>

using namespace FlowRecords;

// The six discount flows on a real database through the dispatcher: order o-1
// (selected, open shift) with receipt r-1 holding i-1 and i-2 (1000 each),
// order o-2 with receipt r-2 holding i-9.
class TestDiscountFlows : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    QVariant column(const QString &table, const QString &uuid, const char *name)
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM `%2` WHERE uuid = ?").arg(QLatin1String(name), table),
                               {uuid});
    }
    QVariant itemColumn(const QString &uuid, const char *name) { return column("receipt_item", uuid, name); }
    void storeDiscount(int id, const QString &calcType, int percent, int sum, const QString &schedule = {},
                       const QString &type = QStringLiteral("simple"))
    {
        m_bench->exec("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type, "
                      "schedule) VALUES (?, ?, ?, 'd', ?, ?, 'e', 'i', ?, ?)",
                      {id, QStringLiteral("d-%1").arg(id), type, percent, sum, calcType, schedule});
    }
    void reloadDiscounts()
    {
        m_bench->env().discountModel.update();
        QTRY_COMPARE(m_bench->env().discountModel.discountById(4).id, 4);
        FlowBench::settle();
        m_bench->clearSeen();
    }
    // A schedule that admits every day only from two to three hours from now.
    static QString closedSchedule()
    {
        const QTime now = QTime::currentTime();
        const QString interval = QStringLiteral("[[\"%1\",\"%2\"]]")
                                     .arg(now.addSecs(7200).toString("hh:mm"), now.addSecs(10800).toString("hh:mm"));
        QStringList days;
        for (const char *day : {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"})
            days << QStringLiteral("\"%1\":%2").arg(QLatin1String(day), interval);
        return "{" + days.join(',') + "}";
    }
    FlowBench::Outcome run(const QString &key, QJsonObject args) { return m_bench->dispatch(key, args); }
    void expectNothingWritten()
    {
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->inserted.isEmpty());
        QVERIFY(m_bench->tablesChanged.isEmpty());
    }
    static QSet<QString> fourTables() { return {"receipt_item", "receipt_item_recipe_change", "receipt", "order"}; }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        User user;
        user.id = 5;
        user.access = QString(30, 'a');
        m_bench->env().user.set(user);
        m_bench->openShift();
        m_bench->store(QList<Order>{order("o-1"), order("o-2")});
        m_bench->store(QList<Receipt>{receipt("r-1", "o-1"), receipt("r-2", "o-2")});
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1"), item("i-2", "r-1"), item("i-9", "r-2")});
        m_bench->env().selectedOrder.set(order("o-1"));
        storeDiscount(3, "percent", 1000, 0);
        storeDiscount(4, "percent", 1000, 0, closedSchedule());
        reloadDiscounts();
    }
    void cleanup() { m_bench.reset(); }

    // A typed item percent is taken to hundredths, as on the receipts: 12
    // gives 1200, 12.5 gives 1250; a typed sum is taken in minor units.
    void freeItemDiscountValues_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("basePercent");
        QTest::addColumn<int>("total");
        QTest::newRow("12 %") << "percent" << 12.0 << 1200.0 << 880;
        QTest::newRow("12.5 %") << "percent" << 12.5 << 1250.0 << 875;
        QTest::newRow("sum 150") << "sum" << 150.0 << 0.0 << 850;
    }
    void freeItemDiscountValues()
    {
        QFETCH(QString, type);
        QFETCH(double, value);
        QFETCH(double, basePercent);
        QFETCH(int, total);
        const FlowBench::Outcome outcome = run(
            "change_free_discount_receipt_item", {{"type", type}, {"value", value}, {"uuids_array", QJsonArray{"i-1"}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(itemColumn("i-1", "discount_base_percent").toDouble(), basePercent);
        QCOMPARE(itemColumn("i-1", "total").toInt(), total);
        QCOMPARE(itemColumn("i-1", "discount_id").toInt(), 0);
        QCOMPARE(itemColumn("i-2", "total").toInt(), 1000);
        QVERIFY(m_bench->journal("i-2").isEmpty());
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>{fourTables()});
    }

    // A typed percent above 100 is taken as 100: 30,000,000 % once gave the
    // item a discount of -1,294,967,296 and raised its total.
    void typedPercentAboveHundred_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("uuid");
        QTest::newRow("item, 30,000,000 %")
            << "change_free_discount_receipt_item"
            << QJsonObject{{"type", "percent"}, {"value", 3e7}, {"uuids_array", QJsonArray{"i-1"}}} << "receipt_item"
            << "i-1";
        QTest::newRow("receipt, 150 %") << "change_free_discount_receipt"
                                        << QJsonObject{{"type", "percent"}, {"value", 150}} << "receipt" << "r-1";
    }
    void typedPercentAboveHundred()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(QString, table);
        QFETCH(QString, uuid);
        const FlowBench::Outcome outcome = run(key, args);
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(column(table, uuid, "discount_base_percent").toInt(), 10000);
        QCOMPARE(itemColumn("i-1", "total").toInt(), 0);
        QCOMPARE(itemColumn("i-1", "price").toInt(), 0);
    }

    // Taking an item discount off prices the line as the receipt calculation
    // does, exactly: 100 by 0.07 is 7, a unit price of 100 (not 99).
    void undoItemDiscountPricesAsCalculation_data()
    {
        QTest::addColumn<double>("quantity");
        for (double quantity : {0.07, 0.29, 0.33, 0.57, 1.1, 2.675, 4.35})
            QTest::newRow(qPrintable(QString::number(quantity))) << quantity;
    }
    void undoItemDiscountPricesAsCalculation()
    {
        QFETCH(double, quantity);
        ReceiptItem line = item("i-1", "r-1");
        line.menu_price = 100;
        line.quantity = quantity;
        OrderCalculation plain;
        plain.content.items << line;
        plain.rule = {QStringLiteral("percent"), 0, 0, 0, QString()};
        const ReceiptItem expected =
            m_bench->core().appServices().mathCoreService->calculateReceipt(plain).items.first();
        line.discount_amount = 1;
        line.discount_base_sum = 1;
        line.total = expected.total - 1;
        m_bench->store(line);
        const FlowBench::Outcome outcome = run("undo_discount_item", {{"uuids_array", QJsonArray{"i-1"}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(itemColumn("i-1", "total").toInt(), expected.total);
        QCOMPARE(itemColumn("i-1", "price").toInt(), expected.price);
    }

    // No order selected: the receipt discounts are refused as adding a line
    // is, before anything is written (once a NOT NULL failure of the order).
    void receiptDiscountWithoutOrder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("catalogue") << "change_discount_receipt" << QJsonObject{{"id", 3}};
        QTest::newRow("typed") << "change_free_discount_receipt" << QJsonObject{{"type", "percent"}, {"value", 10}};
    }
    void receiptDiscountWithoutOrder()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        m_bench->env().selectedOrder.set(Order());
        FlowBench::settle();
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = run(key, args);
        QCOMPARE(outcome.message, "Невозможно изменить заказ!");
        QCOMPARE(outcome.description, "Заказ не выбран");
        expectNothingWritten();
    }

    // A catalogue discount with a negative percent or sum would raise the
    // price: chosen, it is refused as a typed negative is; met while a
    // receipt discount is spread again, it is not applied, with one warning.
    void negativeCatalogueDiscount_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("item, percent") << "change_discount_receipt_item"
                                       << QJsonObject{{"id", 6}, {"uuids_array", QJsonArray{"i-1"}}};
        QTest::newRow("item, sum") << "change_discount_receipt_item"
                                   << QJsonObject{{"id", 9}, {"uuids_array", QJsonArray{"i-1"}}};
        QTest::newRow("receipt, percent") << "change_discount_receipt" << QJsonObject{{"id", 6}};
    }
    void negativeCatalogueDiscount()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        storeDiscount(6, "percent", -1000, 0);
        storeDiscount(9, "sum", 0, -500);
        m_bench->env().discountModel.update();
        QTRY_COMPARE(m_bench->env().discountModel.discountById(9).id, 9);
        FlowBench::settle();
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = run(key, args);
        QCOMPARE(outcome.message, "Невозможно применить скидку!");
        QCOMPARE(outcome.description, "Неверное значение скидки");
        expectNothingWritten();
        QCOMPARE(itemColumn("i-1", "total").toInt(), 1000);
    }
    void negativeReceiptDiscountNotSpreadAgain()
    {
        storeDiscount(6, "percent", -1000, 0);
        m_bench->env().discountModel.update();
        QTRY_COMPARE(m_bench->env().discountModel.discountById(6).id, 6);
        // The order's receipt rule is the catalogue discount 6, its negative
        // percent kept on the row (as a row written elsewhere may hold it).
        m_bench->exec("UPDATE `order` SET discount_id = 6, discount_base_percent = -1000 WHERE uuid = 'o-1'");
        FlowBench::settle();
        m_bench->clearSeen();
        LogCapture log;
        const FlowBench::Outcome outcome = run(
            "change_free_discount_receipt_item", {{"type", "sum"}, {"value", 100}, {"uuids_array", QJsonArray{"i-1"}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(itemColumn("i-1", "total").toInt(), 900);
        QCOMPARE(itemColumn("i-1", "discount_receipt").toInt(), 0);
        QCOMPARE(itemColumn("i-2", "discount_receipt").toInt(), 0);
        QVERIFY(m_bench->journal("i-2").isEmpty());
        const QList<LogCapture::Record> warnings = log.matching("[FLOW][DISCOUNT] status=skipped");
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.first().level, int(LogWarning));
    }

    // A typed receipt percent keeps its hundredths: 12.5 gives 1250.
    void freeReceiptDiscountKeepsHundredths()
    {
        QVERIFY(run("change_free_discount_receipt", {{"type", "percent"}, {"value", 12.5}}).ok);
        QCOMPARE(column("receipt", "r-1", "discount_base_percent").toInt(), 1250);
        QCOMPARE(itemColumn("i-1", "discount_receipt").toInt(), 125);
        QCOMPARE(column("receipt", "r-1", "discount_amount").toInt(), 250);
        QCOMPARE(column("order", "o-1", "discount_base_percent").toInt(), 1250);
        QCOMPARE(selectedIn(m_bench->env()).discount_base_percent, 1250);
        // The other order is untouched.
        QCOMPARE(itemColumn("i-9", "discount_receipt").toInt(), 0);
        QVERIFY(m_bench->journal("i-9").isEmpty());
    }

    // A fixed sum spread over a line with a modifier: the modifier row takes
    // its part of its own line's share, so no stored or journalled row goes
    // below 0. Receipt sum 1000 over i-1 (100 + modifier 100) and i-2 (9800);
    // item sum 500 over i-1 (200 + modifier 100).
    void fixedSumOverModifierRows_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<int>("price");
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("lineTotal");
        QTest::addColumn<int>("rowTotal");
        QTest::addColumn<int>("rowShare");
        QTest::newRow("receipt sum") << "change_free_discount_receipt" << 100 << 1000 << 180 << 90 << 10;
        QTest::newRow("item sum") << "change_free_discount_receipt_item" << 200 << 500 << 0 << 0 << 100;
    }
    void fixedSumOverModifierRows()
    {
        QFETCH(QString, flow);
        QFETCH(int, price);
        QFETCH(int, sum);
        m_bench->exec("UPDATE receipt_item SET menu_price = ?, is_recipe_change = 1 WHERE uuid = 'i-1'", {price});
        m_bench->exec("UPDATE receipt_item SET menu_price = 9800 WHERE uuid = 'i-2'");
        m_bench->exec("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, base_price, price, total, "
                      "quantity, recipe_change_to_id, discount_amount, discount_receipt_amount, is_removed, created_at, "
                      "updated_at) VALUES ('c-1', 'i-1', 100, 100, 100, 1, 1, 0, 0, 0, 1, 1)");
        const bool receiptRule = flow == QLatin1String("change_free_discount_receipt");
        QJsonObject args{{"type", "sum"}, {"value", sum}};
        if (!receiptRule)
            args.insert("uuids_array", QJsonArray{"i-1"});
        const FlowBench::Outcome outcome = run(flow, args);
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QTEST(itemColumn("i-1", "total").toInt(), "lineTotal");
        QTEST(column("receipt_item_recipe_change", "c-1", "total").toInt(), "rowTotal");
        QTEST(column("receipt_item_recipe_change", "c-1", receiptRule ? "discount_receipt_amount" : "discount_amount")
                  .toInt(),
              "rowShare");
        const QList<Sync> journal = m_bench->journal("c-1");
        QCOMPARE(journal.size(), 1);
        QTEST(journal.first().body.value("total").toInt(), "rowTotal");
        if (receiptRule) {
            QCOMPARE(itemColumn("i-2", "total").toInt(), 8820);
            QCOMPARE(column("receipt", "r-1", "discount_amount").toInt(), 1000);
        }
    }

    // The catalogue discount names itself on the lines, the receipts and the order.
    void readyDiscountsNameTheirDiscount()
    {
        QVERIFY(run("change_discount_receipt_item", {{"id", 3}, {"uuids_array", QJsonArray{"i-2"}}}).ok);
        QCOMPARE(itemColumn("i-2", "discount_id").toInt(), 3);
        QCOMPARE(itemColumn("i-2", "discount_uuid").toString(), "d-3");
        QCOMPARE(itemColumn("i-2", "total").toInt(), 900);
        QVERIFY(run("change_discount_receipt", {{"id", 3}}).ok);
        QCOMPARE(column("receipt", "r-1", "discount_id").toInt(), 3);
        QCOMPARE(column("order", "o-1", "discount_id").toInt(), 3);
        // The receipt share comes on top of the line's own discount.
        QCOMPARE(itemColumn("i-1", "discount_receipt").toInt(), 100);
        QCOMPARE(itemColumn("i-2", "discount_receipt").toInt(), 90);
    }

    // With a receipt discount on the order, a new item discount is followed
    // by the receipt discount spread again over the order's lines.
    void itemDiscountSpreadsReceiptDiscountAgain()
    {
        QVERIFY(run("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}}).ok);
        QCOMPARE(itemColumn("i-1", "discount_receipt").toInt(), 100);
        QVERIFY(run("change_free_discount_receipt_item", {{"type", "sum"}, {"value", 500}, {"uuids_array", QJsonArray{"i-1"}}}).ok);
        QCOMPARE(itemColumn("i-1", "discount_amount").toInt(), 500);
        QCOMPARE(itemColumn("i-1", "discount_receipt").toInt(), 50);
        QCOMPARE(itemColumn("i-1", "total").toInt(), 450);
    }

    // Undoing the item discount gives the line back its amount less the
    // receipt share: 100/20/1.5 with 30 off and a receipt share of 15 gives 165/110.
    void undoItemDiscount()
    {
        m_bench->exec("UPDATE receipt_item SET menu_price = 100, recipe_price = 20, quantity = 1.5, "
                      "discount_amount = 30, discount_receipt = 15, discount_id = 3, price = 90, total = 135 "
                      "WHERE uuid = 'i-1'");
        const FlowBench::Outcome outcome = run("undo_discount_item", {{"uuids_array", QJsonArray{"i-1"}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(itemColumn("i-1", "total").toInt(), 165);
        QCOMPARE(itemColumn("i-1", "price").toInt(), 110);
        QCOMPARE(itemColumn("i-1", "discount_amount").toInt(), 0);
        QCOMPARE(itemColumn("i-1", "discount_id").toInt(), 0);
        QCOMPARE(itemColumn("i-1", "discount_receipt").toInt(), 15);
        QCOMPARE(m_bench->journal("i-1").size(), 1);
        QVERIFY(m_bench->journal("i-2").isEmpty());
        QVERIFY(m_bench->journal("o-1").isEmpty());
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>{fourTables()});
    }

    // Undoing the receipt discount: 100/20/1.5 with an item discount of 30
    // and a receipt share of 15 gives 150/100; the order, the receipt and a
    // modifier's receipt share are cleared too.
    void undoReceiptDiscount()
    {
        m_bench->exec("UPDATE receipt_item SET menu_price = 100, recipe_price = 20, quantity = 1.5, "
                      "discount_amount = 30, discount_receipt = 15, price = 90, total = 135 WHERE uuid = 'i-1'");
        m_bench->exec("UPDATE receipt_item SET is_recipe_change = 1, discount_receipt = 5 WHERE uuid = 'i-2'");
        m_bench->exec("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, base_price, price, total, "
                      "quantity, recipe_change_to_id, discount_amount, discount_receipt_amount, is_removed, created_at, "
                      "updated_at) VALUES ('c-1', 'i-2', 25, 22, 45, 2, 1, 0, 5, 0, 1, 1)");
        m_bench->exec("UPDATE receipt SET discount_base_percent = 1000, discount_amount = 20 WHERE uuid = 'r-1'");
        m_bench->exec("UPDATE `order` SET discount_base_percent = 1000 WHERE uuid = 'o-1'");
        Order selected = order("o-1");
        selected.discount_base_percent = 1000;
        m_bench->env().selectedOrder.set(selected);
        const FlowBench::Outcome outcome = run("undo_discount_receipt", {});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(itemColumn("i-1", "total").toInt(), 150);
        QCOMPARE(itemColumn("i-1", "price").toInt(), 100);
        QCOMPARE(itemColumn("i-1", "discount_receipt").toInt(), 0);
        QCOMPARE(column("receipt_item_recipe_change", "c-1", "total").toInt(), 50);
        QCOMPARE(column("receipt_item_recipe_change", "c-1", "price").toInt(), 25);
        QCOMPARE(itemColumn("i-2", "total").toInt(), 1050);
        QCOMPARE(column("receipt", "r-1", "discount_base_percent").toInt(), 0);
        QCOMPARE(column("receipt", "r-1", "discount_amount").toInt(), 0);
        QCOMPARE(column("order", "o-1", "discount_base_percent").toInt(), 0);
        QCOMPARE(selectedIn(m_bench->env()).discount_base_percent, 0);
    }

    // Without a receipt discount, a client's own discount stays: a success
    // that writes nothing while the client is being changed.
    void undoReceiptDiscountOfClient_data()
    {
        QTest::addColumn<QString>("discountType");
        QTest::addColumn<bool>("changeClient");
        QTest::addColumn<QString>("message");
        QTest::newRow("client, not changing") << "client_simple" << false << "Невозможно отменить скидку клиента";
        QTest::newRow("client, changing") << "client_simple" << true << "";
        QTest::newRow("other discount") << "simple" << true << "Невозможно отменить скидку";
    }
    void undoReceiptDiscountOfClient()
    {
        QFETCH(QString, discountType);
        QFETCH(bool, changeClient);
        QFETCH(QString, message);
        storeDiscount(7, "percent", 500, 0, {}, discountType);
        m_bench->exec("INSERT INTO client (uuid, is_active, is_male, total_spent, discount_id) VALUES ('c-1', 1, 0, 0, 7)");
        Order selected = order("o-1");
        selected.client_uuid = "c-1";
        m_bench->store(selected);
        m_bench->env().selectedOrder.set(selected);
        m_bench->clearSeen();
        const FlowBench::Outcome outcome = run("undo_discount_receipt", {{"is_change_client", changeClient}});
        QCOMPARE(outcome.ok, message.isEmpty());
        QCOMPARE(outcome.message, message);
        if (!message.isEmpty())
            QCOMPARE(outcome.description, "Скидка отсутствует");
        expectNothingWritten();
    }

    // Refusals, each before anything is written or journalled.
    void refusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("ready item, no lines") << "change_discount_receipt_item" << QJsonObject{{"id", 3}}
                                             << "Не найдены позиции" << "";
        QTest::newRow("ready item, schedule closed")
            << "change_discount_receipt_item" << QJsonObject{{"id", 4}, {"uuids_array", QJsonArray{"i-1"}}}
            << "Невозможно применить скидку!" << "Срок действия скидки истек";
        QTest::newRow("ready receipt, schedule closed") << "change_discount_receipt" << QJsonObject{{"id", 4}}
                                                       << "Невозможно применить скидку!" << "Срок действия скидки истек";
        QTest::newRow("free item, line of another order")
            << "change_free_discount_receipt_item"
            << QJsonObject{{"type", "percent"}, {"value", 50}, {"uuids_array", QJsonArray{"i-1", "i-9"}}}
            << "Невозможно изменить заказ" << "Позиция другого заказа";
        QTest::newRow("ready item, line of another order")
            << "change_discount_receipt_item" << QJsonObject{{"id", 3}, {"uuids_array", QJsonArray{"i-9"}}}
            << "Невозможно изменить заказ" << "Позиция другого заказа";
        QTest::newRow("free item, value as text")
            << "change_free_discount_receipt_item"
            << QJsonObject{{"type", "percent"}, {"value", "150"}, {"uuids_array", QJsonArray{"i-1"}}}
            << "Неверные данные" << "value";
        QTest::newRow("free receipt, value as text") << "change_free_discount_receipt"
                                                    << QJsonObject{{"type", "sum"}, {"value", "150"}}
                                                    << "Неверные данные" << "value";
        QTest::newRow("free receipt, negative") << "change_free_discount_receipt"
                                               << QJsonObject{{"type", "sum"}, {"value", -100}}
                                               << "Невозможно применить скидку!" << "Неверное значение скидки";
        QTest::newRow("undo item, no lines") << "undo_discount_item" << QJsonObject{} << "Не найдены позиции" << "";
        QTest::newRow("undo item, unknown line") << "undo_discount_item"
                                                << QJsonObject{{"uuids_array", QJsonArray{"x' OR '1'='1"}}}
                                                << "Не найдены позиции" << "";
        QTest::newRow("undo item, no discount") << "undo_discount_item"
                                               << QJsonObject{{"uuids_array", QJsonArray{"i-1"}}}
                                               << "Невозможно отменить скидку" << "Скидка отсутствует";
        QTest::newRow("undo receipt, no discount, no client")
            << "undo_discount_receipt" << QJsonObject{} << "Невозможно отменить скидку" << "Скидка отсутствует";
    }
    void refusals()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QFETCH(QString, description);
        LogCapture log;
        const FlowBench::Outcome outcome = run(key, args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        expectNothingWritten();
        const QList<LogCapture::Record> records = log.matching("] status=error msg=\"" + message + "\"");
        QVERIFY(std::any_of(records.cbegin(), records.cend(), [](const LogCapture::Record &record) {
            return record.level == LogWarning && record.message.startsWith("[FLOW][");
        }));
    }

    // The typed discounts ask whether the order may be changed and whether
    // the user may give free discounts.
    void freeDiscountsNeedRights_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("item") << "change_free_discount_receipt_item"
                              << QJsonObject{{"type", "percent"}, {"value", 50}, {"uuids_array", QJsonArray{"i-1"}}};
        QTest::newRow("receipt") << "change_free_discount_receipt" << QJsonObject{{"type", "percent"}, {"value", 50}};
    }
    void freeDiscountsNeedRights()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        // Users compare by id: each rights string comes with its own user.
        User user;
        user.id = 6;
        user.access = QString(26, 'a') + 'd';
        m_bench->env().user.set(user);
        FlowBench::Outcome outcome = run(key, args);
        QCOMPARE(outcome.message, "Невозможно применить скидку!");
        QCOMPARE(outcome.description, "Нет доступа");

        user.id = 7;
        user.access = QString(30, 'a');
        m_bench->env().user.set(user);
        m_bench->closeShift(1);
        m_bench->clearSeen();
        outcome = run(key, args);
        QCOMPARE(outcome.message, "Невозможно изменить заказ");
        QCOMPARE(outcome.description, "Смена закрыта");
        expectNothingWritten();
    }

    // A run that fails after journalling its first rows (the order's write is
    // refused here) rolls everything back and announces nothing to the peers.
    void failureAfterJournallingPublishesNothing()
    {
        m_bench->exec("CREATE TRIGGER refuse_order BEFORE INSERT ON `order` BEGIN SELECT RAISE(ABORT, 'refused'); END");
        LogCapture log;
        const FlowBench::Outcome outcome = run("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}});
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.description.contains("refused") || outcome.message.contains("refused"));
        expectNothingWritten();
        QCOMPARE(itemColumn("i-1", "discount_receipt").toInt(), 0);
        QCOMPARE(column("receipt", "r-1", "discount_base_percent").toInt(), 0);
        QCOMPARE(log.matching("[FLOW][FREEDISCOUNTRECEIPT] status=error").size(), 1);
    }

    // Running a discount twice stores nothing the second time: only rows
    // that differ from their stored version are written and journalled.
    void unchangedRowsAreNotStored()
    {
        QVERIFY(run("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}}).ok);
        const int journalled = m_bench->journalCount();
        QVERIFY(journalled > 0);
        QVERIFY(run("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}}).ok);
        QCOMPARE(m_bench->journalCount(), journalled);
    }
};

KV_TEST_GUILESS_MAIN(TestDiscountFlows)
#include "tst_discountflows.moc"
