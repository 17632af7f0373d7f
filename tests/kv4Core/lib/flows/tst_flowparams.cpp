#include "moneypoint.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// A keg volume is a quantity in litres taken to the millilitre: below one
// millilitre it gets the flow's own refusal, as a negative value does.
enum class Kind { Money, Percent, Quantity, Volume };

// One typed parameter of one flow: where it sits in the flow's arguments
// (inside the first modifier when `inModifier`), what kind it is, and the
// refusal a negative value gets (empty: negative values are taken).
struct Slot
{
    QString flow;
    QJsonObject args; // valid as they stand; "$line" names the order's line
    const char *key;
    bool inModifier;
    Kind kind;
    bool required;
    QString negativeMessage;
};

QJsonObject modifierArgs(const QJsonObject &modifier)
{
    return {{"mod_items", QJsonObject{{"modItems", QJsonArray{modifier}}}}};
}

QJsonObject withArgs(QJsonObject args, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        args.insert(it.key(), it.value());
    return args;
}

QList<Slot> typedSlots()
{
    const QString price = QStringLiteral("Невозможно применить цену");
    const QString discount = QStringLiteral("Невозможно применить скидку!");
    const QString volume = QStringLiteral("Объем кеги должен быть больше нуля");
    const QJsonObject modifier{{"qty", 1}, {"price", 30}, {"recipeChangeToId", 3}, {"stepQuantity", 1}};
    const QJsonObject line{{"uuid", "$line"}, {"uuids_array", QJsonArray{"$line"}}};
    const QJsonObject create{{"id", 7}, {"qty", 1}, {"is_mod", true}};
    const QJsonObject recipe = withArgs({{"receipt_item_uuid", "$line"}}, modifierArgs(modifier));
    QList<Slot> out{
        {"change_free_price_item", withArgs(line, {{"value", 150}}), "value", false, Kind::Money, true, price},
        {"change_free_discount_receipt_item", withArgs(line, {{"type", "sum"}, {"value", 150}}), "value", false,
         Kind::Money, true, discount},
        {"change_free_discount_receipt_item", withArgs(line, {{"type", "percent"}, {"value", 10}}), "value", false,
         Kind::Percent, true, discount},
        {"change_free_discount_receipt", {{"type", "sum"}, {"value", 150}}, "value", false, Kind::Money, true, discount},
        {"change_free_discount_receipt", {{"type", "percent"}, {"value", 10}}, "value", false, Kind::Percent, true,
         discount},
        {"create_receipt_item", create, "qty", false, Kind::Quantity, false, {}},
        {"create_receipt_item", withArgs(create, {{"free_price", 150}}), "free_price", false, Kind::Money, false, price},
        {"up_receipt_item_qty", withArgs(line, {{"qty", 2}}), "qty", false, Kind::Quantity, false, {}},
        {"down_receipt_item_qty", withArgs(line, {{"qty", 0}, {"reason_uuid", "why"}}), "qty", false, Kind::Quantity,
         false, {}},
        {"change_receipt_item_bulk_qty", withArgs(line, {{"qty", 0.5}, {"reason_uuid", "why"}}), "qty", false,
         Kind::Quantity, false, {}},
        {"create_keg_flow", {{"menu_id", 9}, {"quantity", 30.5}}, "quantity", false, Kind::Volume, true, volume},
        {"edit_keg_flow", {{"keg_uuid", "k-1"}, {"menu_id", 9}, {"quantity", 30.25}}, "quantity", false, Kind::Volume,
         true, volume},
        {"spill_keg_flow", {{"keg_uuid", "k-1"}, {"quantity", 0.001}}, "quantity", false, Kind::Volume, true,
         QStringLiteral("Количество для списания должно быть больше нуля")},
        // Sent to the back office only once read: no office is set up here.
        {"booking_table_flow", {{"booking", QJsonObject{{"min_order_amount", 1500}}}}, "min_order_amount", false,
         Kind::Money, false, QStringLiteral("Неверные данные")},
    };
    for (const char *key : {"qty", "price", "stepQuantity"}) {
        const Kind kind = QByteArray(key) == "price" ? Kind::Money : Kind::Quantity;
        out << Slot{"create_receipt_item", withArgs(create, modifierArgs(modifier)), key, true, kind, false, {}};
        out << Slot{"change_receipt_item_recipe", recipe, key, true, kind, false, {}};
    }
    return out;
}

// The slot's arguments with `value` under its key (absent when `value` is undefined).
QJsonObject placed(const Slot &slot, const QJsonValue &value)
{
    if (slot.flow == QLatin1String("booking_table_flow")) {
        QJsonObject booking = slot.args.value("booking").toObject();
        booking.remove(QLatin1String(slot.key));
        if (!value.isUndefined())
            booking.insert(QLatin1String(slot.key), value);
        return {{"booking", booking}};
    }
    QJsonObject args = slot.args;
    QJsonObject target = slot.inModifier
                             ? args.value("mod_items").toObject().value("modItems").toArray().first().toObject()
                             : args;
    if (value.isUndefined())
        target.remove(QLatin1String(slot.key));
    else
        target.insert(QLatin1String(slot.key), value);
    if (!slot.inModifier)
        return target;
    args.insert("mod_items", QJsonObject{{"modItems", QJsonArray{target}}});
    return args;
}

QJsonObject namingLine(QJsonObject args, const QString &line)
{
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (it.value() == QJsonValue("$line"))
            it.value() = line;
        else if (it.value().isArray() && it.value().toArray().contains(QJsonValue("$line")))
            it.value() = QJsonArray{line};
    }
    return args;
}

} // namespace

// Every typed parameter of the money flows is read by one strict reader
// before the flow's transaction opens: null (what a screen sends for an empty
// field), text, a boolean, a value that is not finite, a fraction of a minor
// unit, an amount beyond the int money fields, a quantity the amounts cannot be
// computed from, and a missing required key are refused with "Неверные
// данные", negative values with the flow's own refusal, and nothing is
// written or journalled. The same arguments with a good value pass.
class TestFlowParams : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MoneyPoint> m_point;
    QString m_line;

private Q_SLOTS:
    void initTestCase()
    {
        m_point = std::make_unique<MoneyPoint>();
        QVERIFY(m_point->run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok);
        m_line = m_point->lastLine();
    }
    void cleanupTestCase() { m_point.reset(); }

    void refused_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const QString invalid = QStringLiteral("Неверные данные");
        int index = 0;
        for (const Slot &slot : typedSlots()) {
            const QString tag = QStringLiteral("#%1 ").arg(++index);
            QList<QPair<QString, QJsonValue>> bad{{"null", QJsonValue::Null}, {"text", "150"}, {"boolean", true},
                                                  {"NaN", nan},           {"infinity", inf}, {"-infinity", -inf}};
            if (slot.required)
                bad << qMakePair(QStringLiteral("missing"), QJsonValue(QJsonValue::Undefined));
            if (slot.kind == Kind::Money)
                bad << qMakePair(QStringLiteral("150.5"), QJsonValue(150.5))
                    << qMakePair(QStringLiteral("2^31"), QJsonValue(2147483648.0))
                    << qMakePair(QStringLiteral("-2^31 - 1"), QJsonValue(-2147483649.0));
            if (slot.kind == Kind::Quantity || slot.kind == Kind::Volume)
                bad << qMakePair(QStringLiteral("1e13"), QJsonValue(1e13))
                    << qMakePair(QStringLiteral("1e-7"), QJsonValue(1e-7))
                    << qMakePair(QStringLiteral("1e300"), QJsonValue(1e300));
            const QString key = QString::fromLatin1(slot.key);
            for (const auto &[name, value] : bad) {
                const QString row = tag + QStringLiteral("%1 %2%3 %4")
                                              .arg(slot.flow, QLatin1String(slot.inModifier ? "modifier " : ""), key, name);
                QTest::newRow(qPrintable(row)) << slot.flow << placed(slot, value) << invalid << key;
            }
            if (slot.inModifier && key != QLatin1String("stepQuantity"))
                QTest::newRow(qPrintable(tag + slot.flow + " modifier " + key + " -1"))
                    << slot.flow << placed(slot, -1) << invalid << key;
            if (!slot.negativeMessage.isEmpty())
                QTest::newRow(qPrintable(tag + slot.flow + " " + key + " -1"))
                    << slot.flow << placed(slot, -1) << slot.negativeMessage << QString();
            if (slot.kind == Kind::Volume)
                for (const double small : {0.0, 0.0004, -0.0004})
                    QTest::newRow(qPrintable(tag + slot.flow + " " + key + " " + QString::number(small)))
                        << slot.flow << placed(slot, small) << slot.negativeMessage << QString();
        }
    }
    void refused()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QFETCH(QString, description);
        const auto before = m_point->dump();
        m_point->bench().clearSeen();
        const FlowBench::Outcome outcome = m_point->run(flow, namingLine(args, m_line));
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        if (!description.isEmpty())
            QCOMPARE(outcome.description, description);
        const auto after = m_point->dump();
        QVERIFY2(after == before, qPrintable(MoneyPoint::difference(before, after)));
        QVERIFY(m_point->bench().tablesChanged.isEmpty());
    }

    // The arguments of every slot as they stand are taken (each run on a line
    // of its own, so an earlier run cannot hide a later refusal).
    void accepted_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        int index = 0;
        for (const Slot &slot : typedSlots())
            if (slot.flow != QLatin1String("booking_table_flow")) // needs the back office: tst_bookingflows
                QTest::newRow(qPrintable(QStringLiteral("#%1 %2 %3").arg(++index).arg(slot.flow, QString::fromLatin1(slot.key))))
                    << slot.flow << slot.args;
    }
    void accepted()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        QVERIFY(m_point->run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok);
        const QString line = m_point->lastLine();
        const auto before = m_point->dump();
        const FlowBench::Outcome outcome = m_point->run(flow, namingLine(args, line));
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QVERIFY(m_point->dump() != before);
    }

    // A typed percent is taken to hundredths on a line as on the receipts:
    // 12.5 % of 1000 is 125 off.
    void typedPercentOnLine()
    {
        QVERIFY(m_point->run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok);
        const QString line = m_point->lastLine();
        const FlowBench::Outcome outcome = m_point->run(
            "change_free_discount_receipt_item", {{"type", "percent"}, {"value", 12.5}, {"uuids_array", QJsonArray{line}}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(m_point->scalar("SELECT discount_base_percent FROM receipt_item WHERE uuid = ?", {line}).toInt(), 1250);
        QCOMPARE(m_point->scalar("SELECT discount_amount FROM receipt_item WHERE uuid = ?", {line}).toInt(), 125);
    }
};

QTEST_MAIN(TestFlowParams)
#include "tst_flowparams.moc"
