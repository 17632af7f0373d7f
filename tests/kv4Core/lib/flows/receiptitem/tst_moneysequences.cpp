#include "appcore/appenv.h"
#include "futurewait.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "logic/moneyarithmetic.h"
#include "moneypoint.h"
#include "seededruns.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

struct Line
{
    QString uuid;
    int menuId = 0;
    double quantity = 0;
    int menuPrice = 0;
    int recipePrice = 0;
    int total = 0;
    int price = 0;
    int discountAmount = 0;
    int discountReceipt = 0;
    int discountId = 0;
    qint64 modifiers = 0; // the live modifier rows before any discount
    bool negativeModifier = false;
};

QJsonObject modifier(double quantity)
{
    return {{"qty", quantity}, {"price", 30}, {"recipeChangeToId", 3}, {"stepQuantity", 1}};
}

QJsonObject modItems(const QJsonArray &items)
{
    return {{"modItems", items}};
}

enum class Kind { Money, Percent, Quantity };

// A value a screen or a peer may send that no typed parameter of that kind takes.
QJsonValue badValue(QRandomGenerator &random, Kind kind)
{
    QList<QJsonValue> values{QJsonValue::Null, QJsonValue("150"), QJsonValue(true),
                             QJsonValue(std::numeric_limits<double>::quiet_NaN()),
                             QJsonValue(std::numeric_limits<double>::infinity())};
    if (kind == Kind::Money)
        values << QJsonValue(150.5) << QJsonValue(2147483648.0) << QJsonValue(-2147483649.0);
    if (kind == Kind::Quantity)
        values << QJsonValue(1e-7) << QJsonValue(1e13);
    return values.at(random.bounded(int(values.size())));
}

} // namespace

// Random sequences of the line, discount, quantity, modifier, reward, undo
// and keg flows over a point of two legal entities, each through the
// dispatcher on the application's pool, checked after every step against
// what the stored inputs give: no amount below 0; every line's total is its
// amount (price by quantity plus its modifiers) less its discounts, a reward
// line costs at most one unit of currency and never more than its position,
// and takes no share of a receipt discount;
// a fixed receipt sum stays what was typed (or what the lines can take); a
// refused step changes no row and no journal row; every changed row has its
// journal row; a keg's used volume is the sum of its actions.
//
// KV_SEQUENCE_RUNS sets the number of random runs (a few by default),
// KV_SEQUENCE_STEPS their length, KV_SEQUENCE_SEED the first seed (3 by default);
// KV_SEQUENCE_TRACE prints every step. A long run needs QTEST_FUNCTION_TIMEOUT
// (milliseconds) above Qt Test's five minutes. Every run
// prints its seed; a seed that once failed is kept in `fixedSeeds`.
class TestMoneySequences : public QObject
{
    Q_OBJECT
private:
    // Seeds that found faults, run every time: a line whose amount went to 0
    // kept its old discounts (2, 1017, 1029, 1097, 1104, 1111, 796467300); an
    // undone receipt discount left lines below 0 (1016, 1047, 1106); receipts
    // kept a fixed sum their lines no longer held (1003, 1036, 5015).
    static QList<quint32> fixedSeeds()
    {
        return {2, 1003, 1016, 1017, 1029, 1036, 1047, 1097, 1104, 1106, 1111, 5015, 796467300};
    }

    struct Model
    {
        std::optional<qint64> receiptSum; // the fixed receipt sum the order should carry
        bool receiptRule = false;         // a receipt discount (sum or percent) is on the order
    };

    std::unique_ptr<MoneyPoint> m_point;
    Model m_model;
    QString m_failure;

    // What is read of a live line: its values as one text, and its live modifier rows' amounts.
    struct StoredLine
    {
        QString uuid;
        QString values;
        QList<qint64> modifiers;
    };

    // Every live line of o-1, read in one piece of work on the pool: the check
    // runs after every step, and each trip to the pool costs more on a busy
    // machine than the read itself.
    static QList<StoredLine> storedLines()
    {
        QFuture<QList<StoredLine>> read = AsyncSQLQuery::run([] {
            QList<StoredLine> stored;
            QSqlQuery uuids = AsyncSQLQuery::execSync(
                "SELECT i.uuid FROM receipt_item i JOIN receipt r ON r.uuid = i.receipt_uuid WHERE i.deleted_at IS "
                "NULL AND r.deleted_at IS NULL AND r.order_uuid = 'o-1' ORDER BY i.rowid",
                false);
            while (uuids.next())
                stored.append({uuids.value(0).toString(), {}, {}});
            for (StoredLine &line : stored) {
                QSqlQuery values = AsyncSQLQuery::execSync(
                    "SELECT IFNULL(menu_id, 0) || '|' || IFNULL(quantity, 0) || '|' || IFNULL(menu_price, 0) "
                    "|| '|' || IFNULL(recipe_price, 0) || '|' || IFNULL(total, 0) || '|' || IFNULL(price, 0) "
                    "|| '|' || IFNULL(discount_amount, 0) || '|' || IFNULL(discount_receipt, 0) || '|' || "
                    "IFNULL(discount_id, 0) FROM receipt_item WHERE uuid = ?",
                    false, {line.uuid});
                if (values.next())
                    line.values = values.value(0).toString();
                QSqlQuery modifiers = AsyncSQLQuery::execSync(
                    "SELECT total + IFNULL(discount_amount, 0) + IFNULL(discount_receipt_amount, 0) FROM "
                    "receipt_item_recipe_change WHERE receipt_item_uuid = ? AND deleted_at IS NULL AND "
                    "IFNULL(is_removed, 0) = 0",
                    false, {line.uuid});
                while (modifiers.next())
                    line.modifiers << modifiers.value(0).toLongLong();
            }
            return stored;
        });
        return awaitFuture(read);
    }

    QList<Line> liveLines()
    {
        QList<Line> lines;
        for (const StoredLine &stored : storedLines()) {
            Line line;
            line.uuid = stored.uuid;
            const QStringList v = stored.values.split('|');
            if (v.size() != 9) {
                fail("line " + line.uuid + " unreadable: " + stored.values);
                continue;
            }
            line.menuId = v[0].toInt();
            line.quantity = v[1].toDouble();
            line.menuPrice = v[2].toInt();
            line.recipePrice = v[3].toInt();
            line.total = v[4].toInt();
            line.price = v[5].toInt();
            line.discountAmount = v[6].toInt();
            line.discountReceipt = v[7].toInt();
            line.discountId = v[8].toInt();
            for (const qint64 amount : stored.modifiers) {
                line.modifiers += amount;
                line.negativeModifier = line.negativeModifier || amount < 0;
            }
            lines << line;
        }
        return lines;
    }

    void fail(const QString &what)
    {
        if (m_failure.isEmpty())
            m_failure = what;
    }

    // The invariants of the stored order after a step.
    void check(const QString &step)
    {
        const QList<Line> lines = liveLines();
        qint64 room = 0; // what the lines can take of a receipt discount
        bool capped = false;
        for (const Line &line : lines) {
            const QString where = step + " line " + line.uuid + ": ";
            if (line.total < 0 || line.price < 0 || line.discountAmount < 0 || line.discountReceipt < 0
                || line.negativeModifier)
                fail(where + "a negative amount");
            const qint64 unit = qint64(line.menuPrice) + line.recipePrice;
            const qint64 truncated = truncOfProduct(unit, line.quantity) + line.modifiers;
            const qint64 rounded = ceilOfProduct(line.menuPrice, line.quantity)
                                   + truncOfProduct(line.recipePrice, line.quantity) + line.modifiers;
            if (line.discountId == 5) {
                // A reward costs one unit of currency at most, never more than
                // its position, under any receipt discount: the receipt rule
                // passes it over.
                if (line.discountReceipt != 0
                    || (line.total != std::min<qint64>(100, truncated) && line.total != std::min<qint64>(100, rounded)))
                    fail(where + QStringLiteral("reward total %1 (share %2) of amount %3")
                                     .arg(line.total)
                                     .arg(line.discountReceipt)
                                     .arg(truncated));
                continue;
            } else {
                const qint64 discounts = qint64(line.discountAmount) + line.discountReceipt;
                if (line.total != truncated - discounts && line.total != rounded - discounts)
                    fail(where + QStringLiteral("total %1, amount %2 less discounts %3 + %4 (quantity %5, price %6)")
                                     .arg(line.total)
                                     .arg(truncated)
                                     .arg(line.discountAmount)
                                     .arg(line.discountReceipt)
                                     .arg(line.quantity)
                                     .arg(line.menuPrice));
            }
            room += std::max<qint64>(truncated - line.discountAmount, 0);
            capped = capped || line.menuId == 11;
        }
        const qint64 receiptSum =
            m_point->scalar("SELECT IFNULL(SUM(discount_amount), 0) FROM receipt WHERE order_uuid = 'o-1' AND "
                            "deleted_at IS NULL")
                .toLongLong();
        if (receiptSum < 0)
            fail(step + ": a negative receipt discount");
        if (m_model.receiptSum) {
            const qint64 expected = std::min(*m_model.receiptSum, room);
            if (capped ? receiptSum > expected : receiptSum != expected)
                fail(step + QStringLiteral(": receipt sum %1 where %2").arg(receiptSum).arg(expected));
            // The typed sum stays the order's rule: lines that can take more later get it then.
        }
        const double used = m_point->scalar("SELECT used_quantity FROM keg WHERE uuid = 'k-1'").toDouble();
        const double poured = m_point
                                  ->scalar("SELECT IFNULL(SUM(quantity), 0) FROM keg_action WHERE keg_uuid = 'k-1' "
                                           "AND deleted_at IS NULL")
                                  .toDouble();
        // Every line of the draft drink is poured from k-1: what they hold is what it gave.
        const double sold = m_point
                                ->scalar("SELECT IFNULL(SUM(quantity), 0) FROM receipt_item WHERE menu_id = 9 "
                                         "AND IFNULL(deleted_at, 0) = 0")
                                .toDouble();
        if (std::llround(used * 1000) != std::llround(poured * 1000) || used > 30
            || std::llround(used * 1000) != std::llround(sold * 1000))
            fail(step + QStringLiteral(": keg used %1, actions %2, lines %3").arg(used).arg(poured).arg(sold));
    }

    // Runs one flow and checks what it left.
    bool step(const QString &flow, const QJsonObject &args, bool mustRefuse = false)
    {
        const auto before = m_point->dump();
        const qint64 lastJournal = m_point->scalar("SELECT IFNULL(MAX(id), 0) FROM sync").toLongLong();
        const FlowBench::Outcome outcome = m_point->run(flow, args);
        const auto after = m_point->dump();
        const QString name = flow + " " + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        if (qEnvironmentVariableIsSet("KV_SEQUENCE_TRACE"))
            qInfo("%s -> %s %s", qPrintable(name), outcome.ok ? "ok" : "refused", qPrintable(outcome.description));
        if (!outcome.ok || mustRefuse) {
            if (outcome.ok)
                fail(name + ": taken");
            if (after != before)
                fail(name + ": refused (" + outcome.message + ") but wrote " +
                     MoneyPoint::difference(before, after));
            return false;
        }
        QSet<QString> journalled;
        for (const QVariant &uuid :
             m_point->bench().column("SELECT entity_uuid FROM sync WHERE id > ?", {lastJournal}))
            journalled << uuid.toString();
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!MoneyPoint::journalled(it.key()) || before.value(it.key()) == it.value())
                continue;
            const QString uuid = it.key().section('/', 1);
            if (!journalled.contains(uuid))
                fail(name + ": " + it.key() + " changed without a journal row");
        }
        check(name);
        return true;
    }

    QString pick(QRandomGenerator &random, const QList<Line> &lines, bool (*fits)(const Line &))
    {
        QStringList uuids;
        for (const Line &line : lines)
            if (fits(line))
                uuids << line.uuid;
        return uuids.isEmpty() ? QString() : uuids.at(random.bounded(int(uuids.size())));
    }

    static bool anyLine(const Line &) { return true; }
    static bool plainLine(const Line &line) { return line.menuId != 9 && line.menuId != 11; }
    static bool singleLine(const Line &line) { return plainLine(line) && line.quantity == 1; }

    // One random step: a good request most of the time, a bad value now and then.
    void randomStep(QRandomGenerator &random)
    {
        const QList<Line> lines = liveLines();
        const double quantities[] = {1, 1, 2, 0.5, 1.5, 0.333, 2.25};
        const int menus[] = {7, 8, 10, 11};
        switch (random.bounded(13)) {
        case 0:
        case 1: {
            QJsonObject args{{"id", menus[random.bounded(4)]},
                             {"qty", quantities[random.bounded(int(std::size(quantities)))]}};
            if (random.bounded(5) == 0)
                args.insert("free_price", random.bounded(2) ? 1 + random.bounded(2000) : 2147483647);
            if (random.bounded(4) == 0) {
                args.insert("is_mod", true);
                args.insert("mod_items", modItems({modifier(1 + random.bounded(2))}));
            }
            step("create_receipt_item", args);
            return;
        }
        case 2: {
            QJsonObject args{{"id", random.bounded(2) ? 7 : 10}, {"qty", 1}, {"have_reward", true}, {"discount_id", 5}};
            if (random.bounded(2)) {
                args.insert("is_mod", true);
                args.insert("mod_items", modItems({modifier(1)}));
            }
            step("create_receipt_item", args);
            return;
        }
        case 3: {
            const double pours[] = {0.3, 0.5, 0.25, 1.0};
            step("create_receipt_item", {{"id", 9}, {"qty", pours[random.bounded(4)]}, {"keg_uuid", "k-1"}});
            return;
        }
        case 4: {
            const QString line = pick(random, lines, anyLine);
            const int values[] = {0, 1, 99, 150, 1000, 2147483647};
            if (!line.isEmpty())
                step("change_free_price_item",
                     {{"uuid", line}, {"uuids_array", QJsonArray{line}}, {"value", values[random.bounded(6)]}});
            return;
        }
        case 5: {
            const QString line = pick(random, lines, anyLine);
            const bool percent = random.bounded(2);
            const double percents[] = {5, 12.5, 50, 100};
            const double sums[] = {10, 150, 5000};
            if (!line.isEmpty())
                step("change_free_discount_receipt_item",
                     {{"type", percent ? "percent" : "sum"},
                      {"value", percent ? percents[random.bounded(4)] : sums[random.bounded(3)]},
                      {"uuids_array", QJsonArray{line}}});
            return;
        }
        case 6: {
            const QString line = pick(random, lines, anyLine);
            if (!line.isEmpty())
                step("undo_discount_item", {{"uuids_array", QJsonArray{line}}});
            return;
        }
        case 7: {
            const qint64 sums[] = {1000, 300, 5000};
            const bool percent = random.bounded(4) == 0;
            const qint64 sum = sums[random.bounded(3)];
            const Model before = m_model;
            m_model = {percent ? std::nullopt : std::optional<qint64>(sum), true};
            if (!step("change_free_discount_receipt",
                      {{"type", percent ? "percent" : "sum"}, {"value", percent ? 12.5 : double(sum)}}))
                m_model = before;
            return;
        }
        case 8: {
            const Model before = m_model;
            m_model = {};
            if (!step("undo_discount_receipt", {}))
                m_model = before;
            return;
        }
        case 9: {
            const QString line = pick(random, lines, singleLine);
            if (!line.isEmpty()) {
                if (random.bounded(2))
                    step("up_receipt_item_qty", {{"uuids_array", QJsonArray{line}}, {"qty", 2 + random.bounded(2)}});
                else
                    step("down_receipt_item_qty", {{"uuids_array", QJsonArray{line}},
                                                   {"qty", 0},
                                                   {"reason_uuid", "why"},
                                                   {"is_promo", true},
                                                   {"menu_have_discount", true}});
            }
            return;
        }
        case 10: {
            const QString line = pick(random, lines, anyLine);
            const double quantities[] = {0, 0.5, 1.5, 2, 0.3};
            if (!line.isEmpty())
                step("change_receipt_item_bulk_qty", {{"uuid", line},
                                                      {"qty", quantities[random.bounded(5)]},
                                                      {"reason_uuid", "why"},
                                                      {"is_promo", true}});
            return;
        }
        case 11: {
            const QString line = pick(random, lines, plainLine);
            QJsonArray items;
            if (random.bounded(3))
                items << modifier(1 + random.bounded(3));
            if (!line.isEmpty())
                step("change_receipt_item_recipe", {{"receipt_item_uuid", line}, {"mod_items", modItems(items)}});
            return;
        }
        default:
            badStep(random, lines);
        }
    }

    // A request of a random money flow with one bad typed value: refused, nothing written.
    void badStep(QRandomGenerator &random, const QList<Line> &lines)
    {
        const QString line = lines.isEmpty() ? QStringLiteral("none") : lines.first().uuid;
        const QJsonArray uuids{line};
        const bool percent = random.bounded(2);
        switch (random.bounded(7)) {
        case 0:
            step("change_free_price_item",
                 {{"uuid", line}, {"uuids_array", uuids}, {"value", badValue(random, Kind::Money)}}, true);
            return;
        case 1:
            step("change_free_discount_receipt_item",
                 {{"type", percent ? "percent" : "sum"},
                  {"value", badValue(random, percent ? Kind::Percent : Kind::Money)},
                  {"uuids_array", uuids}},
                 true);
            return;
        case 2:
            step("change_free_discount_receipt",
                 {{"type", percent ? "percent" : "sum"},
                  {"value", badValue(random, percent ? Kind::Percent : Kind::Money)}},
                 true);
            return;
        case 3:
            step("create_receipt_item", {{"id", 7}, {"qty", badValue(random, Kind::Quantity)}}, true);
            return;
        case 4: {
            QJsonObject broken = modifier(1);
            if (random.bounded(2))
                broken.insert("qty", badValue(random, Kind::Quantity));
            else
                broken.insert("price", badValue(random, Kind::Money));
            step("create_receipt_item", {{"id", 7}, {"qty", 1}, {"is_mod", true}, {"mod_items", modItems({broken})}},
                 true);
            return;
        }
        case 5:
            step("change_receipt_item_bulk_qty",
                 {{"uuid", line}, {"qty", badValue(random, Kind::Quantity)}, {"reason_uuid", "why"}}, true);
            return;
        default: {
            QJsonObject broken = modifier(1);
            broken.insert("qty", -1 - random.bounded(3));
            step("change_receipt_item_recipe", {{"receipt_item_uuid", line}, {"mod_items", modItems({broken})}},
                 true);
        }
        }
    }

    // One run of `steps` random steps from `seed` on a fresh point; the first failure, if any.
    QString runSequence(quint32 seed, int steps)
    {
        m_point = std::make_unique<MoneyPoint>();
        m_model = {};
        m_failure.clear();
        QRandomGenerator random(seed);
        for (int i = 0; i < steps && m_failure.isEmpty(); ++i)
            randomStep(random);
        m_point.reset();
        return m_failure;
    }

private Q_SLOTS:
    // A fixed receipt sum of 1000 over receipts of two legal entities (500
    // each) stays 1000 through an item discount, an added line, a quantity
    // change and an undo.
    void fixedReceiptSumAcrossLegalEntities()
    {
        m_point = std::make_unique<MoneyPoint>();
        m_model = {};
        m_failure.clear();
        QVERIFY(step("create_receipt_item", {{"id", 7}, {"qty", 1}}));
        const QString first = m_point->lastLine();
        QVERIFY(step("create_receipt_item", {{"id", 8}, {"qty", 1}}));
        QCOMPARE(m_point->scalar("SELECT COUNT(DISTINCT legal_entity_uuid) FROM receipt").toInt(), 2);
        m_model = {1000, true};
        QVERIFY(step("change_free_discount_receipt", {{"type", "sum"}, {"value", 1000}}));
        auto receiptSum = [this] {
            return m_point->scalar("SELECT SUM(discount_amount) FROM receipt WHERE deleted_at IS NULL").toInt();
        };
        QCOMPARE(receiptSum(), 1000);
        QVERIFY(step("change_free_discount_receipt_item",
                     {{"type", "percent"}, {"value", 10}, {"uuids_array", QJsonArray{first}}}));
        QCOMPARE(receiptSum(), 1000);
        QVERIFY(step("create_receipt_item", {{"id", 7}, {"qty", 1}}));
        QCOMPARE(receiptSum(), 1000);
        QVERIFY(step("up_receipt_item_qty", {{"uuids_array", QJsonArray{m_point->lastLine()}}, {"qty", 2}}));
        QCOMPARE(receiptSum(), 1000);
        QVERIFY(step("undo_discount_item", {{"uuids_array", QJsonArray{first}}}));
        QCOMPARE(receiptSum(), 1000);
        QVERIFY2(m_failure.isEmpty(), qPrintable(m_failure));
        m_point.reset();
    }

    // A reward line stays a reward: a modifier added to it, its release, a
    // reward on a position under one unit of currency.
    void rewardStaysReward()
    {
        m_point = std::make_unique<MoneyPoint>();
        m_model = {};
        m_failure.clear();
        auto total = [this](const QString &line) {
            return m_point->scalar("SELECT total FROM receipt_item WHERE uuid = ?", {line}).toInt();
        };
        QVERIFY(step("create_receipt_item", {{"id", 7}, {"qty", 1}}));
        const QString basis = m_point->lastLine();
        QVERIFY(step("create_receipt_item", {{"id", 7}, {"qty", 1}}));
        QVERIFY(step("create_receipt_item", {{"id", 7}, {"qty", 1}, {"have_reward", true}, {"discount_id", 5}}));
        const QString reward = m_point->lastLine();
        QCOMPARE(total(reward), 100);
        QVERIFY(step("change_receipt_item_recipe",
                     {{"receipt_item_uuid", reward}, {"mod_items", modItems({modifier(1)})}}));
        QCOMPARE(total(reward), 100);
        // The reward's basis line goes: the reward is released and costs its position with its modifier.
        QVERIFY(step("down_receipt_item_qty", {{"uuids_array", QJsonArray{basis}},
                                               {"qty", 0},
                                               {"reason_uuid", "why"},
                                               {"is_promo", true},
                                               {"menu_have_discount", true}}));
        QCOMPARE(m_point->scalar("SELECT IFNULL(discount_id, 0) FROM receipt_item WHERE uuid = ?", {reward}).toInt(),
                 0);
        QCOMPARE(total(reward), 1030);
        QCOMPARE(m_point->scalar("SELECT total FROM receipt_item_recipe_change WHERE receipt_item_uuid = ?", {reward})
                     .toInt(),
                 30);

        // A reward made with its modifier, released by a quantity change of its basis.
        QVERIFY(step("create_receipt_item", {{"id", 7}, {"qty", 1}}));
        QVERIFY(step("create_receipt_item", {{"id", 7},
                                             {"qty", 1},
                                             {"have_reward", true},
                                             {"discount_id", 5},
                                             {"is_mod", true},
                                             {"mod_items", modItems({modifier(1)})}}));
        const QString second = m_point->lastLine();
        QCOMPARE(total(second), 100);
        const QString linked =
            m_point->scalar("SELECT uuid FROM receipt_item WHERE discount_parent_receipt_item_uuid = ? LIMIT 1", {second})
                .toString();
        QVERIFY(step("change_receipt_item_bulk_qty", {{"uuid", linked}, {"qty", 0.5}, {"reason_uuid", "why"}}));
        QCOMPARE(total(second), 1030);

        // A reward on a position of 50 costs 50.
        QVERIFY(step("create_receipt_item", {{"id", 10}, {"qty", 1}}));
        QVERIFY(step("create_receipt_item", {{"id", 10}, {"qty", 1}}));
        QVERIFY(step("create_receipt_item", {{"id", 10}, {"qty", 1}, {"have_reward", true}, {"discount_id", 5}}));
        QCOMPARE(total(m_point->lastLine()), 50);
        QVERIFY2(m_failure.isEmpty(), qPrintable(m_failure));
        m_point.reset();
    }

    // A hundred pours of 0.3 empty a keg of 30 exactly, on the sale path and
    // through a quantity change; the keg's actions add up to its used volume.
    void lastPourOfKeg()
    {
        m_point = std::make_unique<MoneyPoint>();
        m_model = {};
        m_failure.clear();
        for (int i = 0; i < 99; ++i)
            QVERIFY(step("create_receipt_item", {{"id", 9}, {"qty", 0.3}, {"keg_uuid", "k-1"}}));
        const QString last = m_point->lastLine();
        // Poured again through a quantity change, then the hundredth pour.
        QVERIFY(step("change_receipt_item_bulk_qty", {{"uuid", last}, {"qty", 0.3}, {"reason_uuid", "why"}}));
        const FlowBench::Outcome hundredth =
            m_point->run("create_receipt_item", {{"id", 9}, {"qty", 0.3}, {"keg_uuid", "k-1"}});
        QVERIFY2(hundredth.ok, qPrintable(hundredth.message));
        QCOMPARE(m_point->scalar("SELECT used_quantity FROM keg").toDouble(), 30.0);
        QCOMPARE(m_point->scalar("SELECT SUM(quantity) FROM keg_action WHERE deleted_at IS NULL").toDouble(), 30.0);
        const FlowBench::Outcome more =
            m_point->run("create_receipt_item", {{"id", 9}, {"qty", 0.001}, {"keg_uuid", "k-1"}});
        QVERIFY(!more.ok);
        QCOMPARE(more.message, QStringLiteral("Объем больше, чем осталось в кеге"));
        QVERIFY2(m_failure.isEmpty(), qPrintable(m_failure));
        m_point.reset();
    }

    // A piece added to a drink's line is poured from its keg, a piece taken
    // away gives its volume back: used volume, actions and lines agree after
    // every step, and a piece the keg cannot hold is refused with nothing written.
    void kegFollowsQuantityChanges()
    {
        m_point = std::make_unique<MoneyPoint>();
        m_model = {};
        m_failure.clear();
        const auto used = [this] { return m_point->scalar("SELECT used_quantity FROM keg").toDouble(); };
        const auto liveActions = [this] {
            return m_point->scalar("SELECT COUNT(*) FROM keg_action WHERE deleted_at IS NULL OR deleted_at = 0").toInt();
        };
        QVERIFY(step("create_receipt_item", {{"id", 9}, {"qty", 0.5}, {"keg_uuid", "k-1"}}));
        const QString half = m_point->lastLine();
        QVERIFY(step("create_receipt_item", {{"id", 9}, {"qty", 1}, {"keg_uuid", "k-1"}}));
        const QString litre = m_point->lastLine();
        QVERIFY(step("up_receipt_item_qty", {{"uuids_array", QJsonArray{litre}}, {"qty", 3}}));
        QCOMPARE(used(), 3.5);
        QCOMPARE(liveActions(), 4);
        QJsonArray group;
        for (const QVariant &uuid : m_point->bench().column(
                 "SELECT uuid FROM receipt_item WHERE menu_id = 9 AND quantity = 1 AND IFNULL(deleted_at, 0) = 0"))
            group << uuid.toString();
        QCOMPARE(group.size(), 3);
        QVERIFY(step("down_receipt_item_qty", {{"uuids_array", group}, {"qty", 1}, {"reason_uuid", "why"}}));
        QCOMPARE(used(), 1.5);
        QCOMPARE(liveActions(), 2);
        QVERIFY(step("change_receipt_item_bulk_qty", {{"uuid", half}, {"qty", 0}, {"reason_uuid", "why"}}));
        QCOMPARE(used(), 1.0);
        const QString kept = m_point
                                 ->scalar("SELECT uuid FROM receipt_item WHERE menu_id = 9 AND quantity = 1 "
                                          "AND IFNULL(deleted_at, 0) = 0")
                                 .toString();
        // Nearly empty: one more litre does not fit.
        QVERIFY(step("create_receipt_item", {{"id", 9}, {"qty", 28.5}, {"keg_uuid", "k-1"}}));
        const auto before = m_point->dump();
        const FlowBench::Outcome tooMuch =
            m_point->run("up_receipt_item_qty", {{"uuids_array", QJsonArray{kept}}, {"qty", 2}});
        QVERIFY(!tooMuch.ok);
        QCOMPARE(tooMuch.message, QStringLiteral("Объем больше, чем осталось в кеге"));
        QVERIFY(m_point->dump() == before);
        QVERIFY(step("down_receipt_item_qty", {{"uuids_array", QJsonArray{kept}}, {"qty", 0}, {"reason_uuid", "why"}}));
        QCOMPARE(used(), 28.5);
        QVERIFY2(m_failure.isEmpty(), qPrintable(m_failure));
        m_point.reset();
    }

    void fixedSequences_data() { SeededRuns::addSeedRows(fixedSeeds()); }
    void fixedSequences()
    {
        QFETCH(quint32, seed);
        if (seed == 0)
            QSKIP("no failing seed is kept");
        const QString failure = runSequence(seed, SeededRuns::envNumber("KV_SEQUENCE_STEPS", 40));
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(failure)));
    }

    void randomSequences()
    {
        using SeededRuns::envNumber;
        // The short run starts from a fixed seed, so that it fails the same way on every machine;
        // a long run is asked for with KV_SEQUENCE_RUNS and a random KV_SEQUENCE_SEED.
        const QStringList failures =
            SeededRuns::run("sequence", envNumber("KV_SEQUENCE_RUNS", 4), envNumber("KV_SEQUENCE_STEPS", 40),
                            quint32(envNumber("KV_SEQUENCE_SEED", 3)),
                            [this](quint32 seed, int steps) { return runSequence(seed, steps); });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }
};

KV_TEST_MAIN(TestMoneySequences)
#include "tst_moneysequences.moc"
