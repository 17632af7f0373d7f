/*
 * Feeds flows good and bad argument values and checks that a refusal leaves the data as it was.
 * typedSlots() and keySlots() describe single parameters together with otherwise valid arguments;
 * the _data functions turn each into rows with one wrong value, and refused() runs a row between
 * two dumps of the database. "$line" in the arguments is replaced by a real line uuid just before
 * the run. One MoneyPoint serves the whole class, so tests build on what earlier ones left and
 * compare dumps instead of assuming a known state.
 */
#include "moneypoint.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <functional>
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
    // Not owned: the pointer must refer to a string literal, as it does throughout typedSlots().
    const char *key;
    bool inModifier;
    Kind kind;
    // Adds a row with the key left out, which must be refused like a wrong value. For an optional
    // key no such row is made.
    bool required;
    QString negativeMessage;
};

// Wraps one modifier in the nesting the flows take, mod_items.modItems[0]. placed() unpacks and
// rebuilds the same shape, so the two have to change together.
QJsonObject modifierArgs(const QJsonObject &modifier)
{
    return {{"mod_items", QJsonObject{{"modItems", QJsonArray{modifier}}}}};
}

// Works on its own copy of `args`, so a shared base such as `line` or `create` stays as it was. A
// key present in both takes its value from `more`.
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
    // Names the line both ways, by "uuid" and by "uuids_array", so the same base serves flows that
    // read either.
    const QJsonObject line{{"uuid", "$line"}, {"uuids_array", QJsonArray{"$line"}}};
    const QJsonObject create{{"id", 7}, {"qty", 1}, {"is_mod", true}};
    const QJsonObject recipe = withArgs({{"receipt_item_uuid", "$line"}}, modifierArgs(modifier));
    // The free discount flows appear twice because "type" decides how "value" is read: a sum is
    // Money, where 150.5 is refused, while a percent may have a fraction. The arguments must be
    // valid and must also change something when run, since accepted() sends them unaltered and
    // expects a different dump.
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
    // Three keys in two flows give six slots inside the modifier. Their refusal for negative
    // values stays empty, because refused_data() expects the general message for a modifier's
    // negative qty or price.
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
    // The amount sits one level down, inside "booking", which `inModifier` cannot express, so this
    // flow is handled apart.
    if (slot.flow == QLatin1String("booking_table_flow")) {
        QJsonObject booking = slot.args.value("booking").toObject();
        booking.remove(QLatin1String(slot.key));
        if (!value.isUndefined())
            booking.insert(QLatin1String(slot.key), value);
        return {{"booking", booking}};
    }
    QJsonObject args = slot.args;
    // toObject() and toArray() return copies. Editing `target` therefore leaves `args` untouched
    // until the modifier is wrapped and inserted again below; for a key at the top level `target`
    // is already the whole result.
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

// Replaces "$line" among the top-level values and the elements of top-level arrays, so ["$line",
// "nowhere"] becomes [line, "nowhere"]. It does not descend into nested objects such as mod_items,
// so the marker must not be used there. The replacement happens at run time because accepted()
// creates a new line for each row.
QJsonObject namingLine(QJsonObject args, const QString &line)
{
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (it.value() == QJsonValue("$line"))
            it.value() = line;
        else if (it.value().isArray()) {
            QJsonArray named;
            for (const QJsonValue &element : it.value().toArray())
                named << (element == QJsonValue("$line") ? QJsonValue(line) : element);
            it.value() = named;
        }
    }
    return args;
}

// The other values a flow is sent: ids, moments, counts, uuids and lists of
// line uuids.
enum class KeyKind { Id, Time, Count, CountOrDigits, Text, LineUuid, LineList };

// One such key of one flow: the arguments with a value under the key (the key
// left out for an undefined value); "$line" names the order's line.
struct KeySlot
{
    QString flow;
    QString key;
    KeyKind kind;
    // When true, the base arguments must not already contain the key, or the "missing" row would
    // still send it.
    bool required;
    // Builds the complete arguments around one value, so a key can sit at any depth without the
    // tests knowing where.
    std::function<QJsonObject(const QJsonValue &)> args;
};

// An undefined value leaves `args` as it is and does not remove a key already there. A base may
// thus hold a good value for its own key, as {"id": 7} does for "id", only while that slot is not
// required.
QJsonObject with(QJsonObject args, const QString &key, const QJsonValue &value)
{
    if (!value.isUndefined())
        args.insert(key, value);
    return args;
}

QList<KeySlot> keySlots()
{
    QList<KeySlot> out;
    // The inner lambda captures `base` and `key` by copy because it is stored in the slot and
    // called after this function has returned.
    auto top = [&out](const QString &flow, const QString &key, KeyKind kind, bool required, const QJsonObject &base) {
        out << KeySlot{flow, key, kind, required, [base, key](const QJsonValue &v) { return with(base, key, v); }};
    };
    const QJsonArray line{"$line"};
    top("change_discount_receipt", "id", KeyKind::Id, true, {});
    top("change_discount_receipt_item", "id", KeyKind::Id, true, {{"uuids_array", line}});
    top("change_discount_receipt_item", "uuids_array", KeyKind::LineList, false, {{"id", 6}});
    top("change_free_discount_receipt_item", "uuids_array", KeyKind::LineList, false, {{"type", "sum"}, {"value", 10}});
    top("change_free_price_item", "uuids_array", KeyKind::LineList, false, {{"value", 150}});
    top("change_free_price_item", "uuid", KeyKind::LineUuid, false, {{"value", 150}, {"uuids_array", line}});
    top("up_receipt_item_qty", "uuids_array", KeyKind::LineList, false, {{"qty", 2}});
    top("down_receipt_item_qty", "uuids_array", KeyKind::LineList, false, {{"qty", 0}, {"reason_uuid", "why"}});
    top("undo_discount_item", "uuids_array", KeyKind::LineList, false, {});
    top("change_receipt_item_comment", "uuids_array", KeyKind::LineList, false, {{"comment", "c"}});
    top("change_receipt_item_recipe", "receipt_item_uuid", KeyKind::LineUuid, true,
        {{"mod_items", QJsonObject{{"modItems", QJsonArray{}}}}});
    // The base holds "id" already; for that key the tested value overwrites 7, for the other two
    // the good id stays beside the bad value.
    for (const char *key : {"id", "recipe_id", "discount_id"})
        top("create_receipt_item", key, KeyKind::Id, false, {{"id", 7}, {"qty", 1}});
    top("create_receipt_item", "keg_uuid", KeyKind::Text, false, {{"id", 9}, {"qty", 0.5}});
    for (const char *flow : {"create_keg_flow", "edit_keg_flow"}) {
        const QJsonObject base{{"keg_uuid", "k-1"}, {"menu_id", 9}, {"quantity", 30}};
        top(flow, "menu_id", KeyKind::Id, false, base);
        top(flow, "produced_at", KeyKind::Time, false, base);
        top(flow, "expired_at", KeyKind::Time, false, base);
        top(flow, "rotted_days", KeyKind::Count, false, base);
        top(flow, "tap_id", KeyKind::Text, false, base);
    }
    top("edit_keg_flow", "opened_at", KeyKind::Time, false, {{"keg_uuid", "k-1"}, {"menu_id", 9}, {"quantity", 30}});
    for (const char *key : {"client_uuid", "order_uuid", "table_uuid"})
        top("change_parameters_order_flow", key, KeyKind::Text, false, {{"comment", "c"}});
    top("change_parameters_order_flow", "user_id", KeyKind::Id, false, {{"comment", "c"}});
    for (const char *flow : {"open_shift", "open_personal_shift"}) {
        top(flow, "open_date", KeyKind::Time, false, {});
        top(flow, "user_id", KeyKind::Id, false, {});
        top(flow, "number", KeyKind::Id, false, {});
        top(flow, "uuid", KeyKind::Text, false, {});
    }
    for (const char *flow : {"close_shift", "close_personal_shift"})
        top(flow, "close_date", KeyKind::Time, false, {});
    // The key sits in an object within the cash_balance_json array, out of reach of top(), so
    // these slots build their arguments themselves.
    for (const char *flow : {"open_shift", "close_shift"})
        out << KeySlot{flow, "legal_entity_id", KeyKind::Id, false, [](const QJsonValue &v) {
                           return QJsonObject{
                               {"cash_balance_json", QJsonArray{with({{"amount", 100}}, "legal_entity_id", v)}}};
                       }};
    out << KeySlot{"booking_table_flow", "number_guests", KeyKind::CountOrDigits, false, [](const QJsonValue &v) {
                       return QJsonObject{{"booking", with({}, "number_guests", v)}};
                   }};
    return out;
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
    // Created once for the class and not per test, so rows and settings written by one test are
    // still there for the next.
    std::unique_ptr<MoneyPoint> m_point;
    // The line that refused() puts in for "$line". It stays usable through all refusal rows
    // because none of them may change the order.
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
            // The number keeps row names apart: the sum and percent slots of one discount flow
            // have the same flow and key.
            const QString tag = QStringLiteral("#%1 ").arg(++index);
            // These are wrong for every kind. "150" is refused although it reads as a number, so
            // text is not converted, and -infinity gets the general message and not the one for
            // negative values.
            QList<QPair<QString, QJsonValue>> bad{{"null", QJsonValue::Null}, {"text", "150"}, {"boolean", true},
                                                  {"NaN", nan},           {"infinity", inf}, {"-infinity", -inf}};
            if (slot.required)
                bad << qMakePair(QStringLiteral("missing"), QJsonValue(QJsonValue::Undefined));
            // 2147483648 is one above the largest 32-bit int and -2147483649 one below the
            // smallest. The latter expects the general message even where -1 gets the flow's own,
            // so the range has to be checked before the sign.
            if (slot.kind == Kind::Money)
                bad << qMakePair(QStringLiteral("150.5"), QJsonValue(150.5))
                    << qMakePair(QStringLiteral("2^31"), QJsonValue(2147483648.0))
                    << qMakePair(QStringLiteral("-2^31 - 1"), QJsonValue(-2147483649.0));
            // A Volume gets the general message for 1e-7 but the flow's own for 0.0004 further
            // down, so the two refusals must not be merged.
            if (slot.kind == Kind::Quantity || slot.kind == Kind::Volume)
                bad << qMakePair(QStringLiteral("1e13"), QJsonValue(1e13))
                    << qMakePair(QStringLiteral("1e-7"), QJsonValue(1e-7))
                    << qMakePair(QStringLiteral("1e300"), QJsonValue(1e300));
            const QString key = QString::fromLatin1(slot.key);
            for (const auto &[name, value] : bad) {
                const QString row = tag + QStringLiteral("%1 %2%3 %4")
                                              .arg(slot.flow, QLatin1String(slot.inModifier ? "modifier " : ""), key, name);
                // The description names the offending key, which shows that the refusal came from
                // the parameter under test and not from another argument.
                QTest::newRow(qPrintable(row)) << slot.flow << placed(slot, value) << invalid << key;
            }
            if (slot.inModifier && key != QLatin1String("stepQuantity"))
                QTest::newRow(qPrintable(tag + slot.flow + " modifier " + key + " -1"))
                    << slot.flow << placed(slot, -1) << invalid << key;
            // The empty description means "not compared" in refused(); only the message is fixed
            // for these rows.
            if (!slot.negativeMessage.isEmpty())
                QTest::newRow(qPrintable(tag + slot.flow + " " + key + " -1"))
                    << slot.flow << placed(slot, -1) << slot.negativeMessage << QString();
            // 0.0004 litres is 0.4 of a millilitre and comes to zero at that precision, so it is
            // answered like 0. The valid spill of 0.001 in typedSlots() is exactly one millilitre,
            // the smallest volume taken.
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
        // Forgets what earlier runs recorded, so that the check of tablesChanged at the end speaks
        // of this run alone.
        m_point->bench().clearSeen();
        const FlowBench::Outcome outcome = m_point->run(flow, namingLine(args, m_line));
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        if (!description.isEmpty())
            QCOMPARE(outcome.description, description);
        const auto after = m_point->dump();
        // Equal dumps show that the stored data is the same. On a mismatch the message lists the
        // difference, as the dumps themselves would be hard to compare by eye.
        QVERIFY2(after == before, qPrintable(MoneyPoint::difference(before, after)));
        QVERIFY(m_point->bench().tablesChanged.isEmpty());
    }

    // Every other value a flow reads: null, text, a boolean, NaN, a
    // fraction, -1, 2^31, 2^53 + 1, [], {} and (where the key must be sent) a
    // missing key are refused with "Неверные данные" and the key, as each
    // kind admits; a uuid that names no live line of the order is refused with
    // "Не найдены позиции". Nothing is written or journalled.
    void keysRefused_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        const QString invalid = QStringLiteral("Неверные данные");
        const QString notFound = QStringLiteral("Не найдены позиции");
        int index = 0;
        for (const KeySlot &slot : keySlots()) {
            const QString tag = QStringLiteral("#%1 %2 %3 ").arg(++index).arg(slot.flow, slot.key);
            // Tried for every kind. The empty array is taken out again below for LineList, where
            // it has the right type and is not among the values expected to fail.
            QList<QPair<QString, QJsonValue>> bad{{"null", QJsonValue::Null}, {"boolean", true},
                                                  {"[]", QJsonArray{}},       {"{}", QJsonObject{}}};
            const bool numeric = slot.kind == KeyKind::Id || slot.kind == KeyKind::Time || slot.kind == KeyKind::Count
                                 || slot.kind == KeyKind::CountOrDigits;
            if (numeric) {
                // 2^53 + 1 is passed as a qint64 because a double cannot hold it: 9007199254740993
                // would become 9007199254740992 before it reached the flow. "x6" is refused for
                // all numeric kinds, including the one that takes digits.
                bad << qMakePair(QStringLiteral("NaN"), QJsonValue(std::numeric_limits<double>::quiet_NaN()))
                    << qMakePair(QStringLiteral("1.5"), QJsonValue(1.5)) << qMakePair(QStringLiteral("-1"), QJsonValue(-1))
                    << qMakePair(QStringLiteral("2^53+1"), QJsonValue(qint64(9007199254740993LL)))
                    << qMakePair(QStringLiteral("text"), QJsonValue(QStringLiteral("x6")));
                // CountOrDigits takes "6" as the number 6, so this row exists only for the kinds
                // that want a real number.
                if (slot.kind != KeyKind::CountOrDigits)
                    bad << qMakePair(QStringLiteral("digits"), QJsonValue(QStringLiteral("6")));
                // Moments are wider than an int, and edgeValuesTakenExactly() expects 2^31 to be
                // accepted for one; ids and counts must stay below it.
                if (slot.kind != KeyKind::Time)
                    bad << qMakePair(QStringLiteral("2^31"), QJsonValue(2147483648.0));
            } else if (slot.kind != KeyKind::LineList) {
                bad << qMakePair(QStringLiteral("number"), QJsonValue(6));
            }
            if (slot.kind == KeyKind::LineList) {
                bad.removeIf([](const auto &pair) { return pair.first == QLatin1String("[]"); });
                // The container has the right type here, so these rows show that the elements are
                // checked too.
                bad << qMakePair(QStringLiteral("[number]"), QJsonValue(QJsonArray{6}))
                    << qMakePair(QStringLiteral("[null]"), QJsonValue(QJsonArray{QJsonValue::Null}));
            }
            if (slot.required)
                bad << qMakePair(QStringLiteral("missing"), QJsonValue(QJsonValue::Undefined));
            for (const auto &[name, value] : bad)
                QTest::newRow(qPrintable(tag + name)) << slot.flow << slot.args(value) << invalid << slot.key;
            // The value is well formed but matches nothing, hence the other message. For
            // change_free_price_item this holds even though its "uuids_array" names a good line.
            if (slot.kind == KeyKind::LineUuid)
                QTest::newRow(qPrintable(tag + "unknown uuid")) << slot.flow << slot.args("nowhere") << notFound << QString();
            if (slot.kind == KeyKind::LineList) {
                QTest::newRow(qPrintable(tag + "unknown uuid"))
                    << slot.flow << slot.args(QJsonArray{"nowhere"}) << notFound << QString();
                // One unknown uuid refuses the whole request: the known line must not be changed
                // on its own.
                QTest::newRow(qPrintable(tag + "a known and an unknown uuid"))
                    << slot.flow << slot.args(QJsonArray{"$line", "nowhere"}) << notFound << QString();
            }
        }
    }
    void keysRefused()
    {
        // Works because QFETCH looks columns up by name in the current row, and keysRefused_data()
        // declares the same four names and types as refused_data(). Renaming a column means
        // changing both.
        refused();
    }

    // A line removed from the order is named by no request.
    void removedLineNotFound()
    {
        QVERIFY(m_point->run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok);
        const QString line = m_point->lastLine();
        // Taking the quantity down to 0 removes the line. The dump is taken after this, so it
        // covers only the three refused requests.
        QVERIFY(m_point->run("down_receipt_item_qty", {{"uuids_array", QJsonArray{line}}, {"qty", 0}, {"reason_uuid", "why"}})
                    .ok);
        const auto before = m_point->dump();
        for (const char *flow : {"undo_discount_item", "up_receipt_item_qty", "down_receipt_item_qty"}) {
            // One set of arguments serves all three flows; the known quantity and reason leave the
            // line's uuid as the cause of the refusal.
            const FlowBench::Outcome outcome =
                m_point->run(flow, {{"uuids_array", QJsonArray{line}}, {"qty", 2}, {"reason_uuid", "why"}});
            QVERIFY(!outcome.ok);
            QCOMPARE(outcome.message, QStringLiteral("Не найдены позиции"));
        }
        QVERIFY(m_point->dump() == before);
    }

    // The zero-price check asks every line repriced, not the one "uuid" names.
    void zeroPriceAskedOfEveryLine()
    {
        // Item 8 becomes free priced and stays so for the later tests. Its line is named only in
        // "uuids_array", while "uuid" names the line of item 7, so a check that looked at "uuid"
        // alone would never ask the free-priced line.
        m_point->bench().exec("UPDATE menu SET is_free_price = 1 WHERE id = 8");
        QVERIFY(m_point->run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok);
        const QString plain = m_point->lastLine();
        QVERIFY(m_point->run("create_receipt_item", {{"id", 8}, {"qty", 1}}).ok);
        const QString free = m_point->lastLine();
        const auto before = m_point->dump();
        const FlowBench::Outcome outcome = m_point->run(
            "change_free_price_item", {{"uuid", plain}, {"uuids_array", QJsonArray{plain, free}}, {"value", 0}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.description, QStringLiteral("Свободная цена не может быть нулевой"));
        QVERIFY(m_point->dump() == before);
    }

    // Values at the edge of what is taken are taken exactly: a moment of
    // 2^31 seconds, a count sent as a number or as digits.
    void edgeValuesTakenExactly()
    {
        const FlowBench::Outcome opened =
            m_point->run("open_personal_shift", {{"open_date", 2147483648.0}, {"uuid", "ps-edge"}, {"user_id", 77}});
        QVERIFY2(opened.ok, qPrintable(opened.message + " " + opened.description));
        // Read as a 64-bit value, since 2147483648 does not fit an int and a narrowed moment would
        // come back changed.
        QCOMPARE(m_point->scalar("SELECT created_at FROM shift WHERE uuid = 'ps-edge'").toLongLong(), 2147483648LL);
    }

    // The arguments of every slot as they stand are taken (each run on a line
    // of its own, so an earlier run cannot hide a later refusal).
    void accepted_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        // Counts only the rows added. The slots after the skipped booking one are therefore
        // numbered one lower here than in refused_data(): its #15 is #14 here.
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
        // Taken after the new line exists, so creating it does not count as the change the flow
        // has to make. The new line has quantity 1, which is why the slots ask for 2, 0 or 0.5:
        // asking for 1 might change nothing and fail the last check.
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
        // The percent is stored as an integer of hundredths, 12.5 * 100 = 1250, and the amount is
        // 1000 * 1250 / 10000 = 125. Cut to whole percents it would be 1200 and 120, so the two
        // checks tell the precisions apart.
        QCOMPARE(m_point->scalar("SELECT discount_base_percent FROM receipt_item WHERE uuid = ?", {line}).toInt(), 1250);
        QCOMPARE(m_point->scalar("SELECT discount_amount FROM receipt_item WHERE uuid = ?", {line}).toInt(), 125);
    }
};

KV_TEST_MAIN(TestFlowParams)
#include "tst_flowparams.moc"
