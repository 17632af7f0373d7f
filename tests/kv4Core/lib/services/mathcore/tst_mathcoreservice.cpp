/*
 * Checks the pricing arithmetic of MathCoreService against numbers worked out by hand. Discount
 * cases build an OrderContent in memory, pass it with a DiscountRule to calculateReceipt and
 * compare the shares, totals and change masks that come back. Other cases call the price,
 * modifier, reward, client discount and bonus methods, several of them over rows seeded in a
 * database. One FlowBench holds that database and the catalogue models for the whole run, and Qt
 * Test runs the slots in declaration order, so rows written by one case are still there for the
 * cases after it.
 */
#include "appcore/appcore.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "futurewait.h"
#include "menuseed.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/menu.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <limits>
#include <utility>

using namespace FlowRecords;

namespace {

// Menu positions of the seeded catalogue: 7 allows any discount (its limit is
// NULL), 20 allows 20 %, 3 is not in the catalogue at all.
constexpr int AnyDiscount = 7;
constexpr int TwentyPercent = 20;
constexpr int Gone = 3;
// Position 30 allows 30.9 % to be paid with bonuses and earns at most 5 %.
constexpr int BonusLimited = 30;

// Lines of the given totals (quantity 1, price = total) on the given positions.
QList<ReceiptItem> bonusLines(const QList<int> &totals, int menuId = AnyDiscount)
{
    // Total and price start out equal because the bonus spread rewrites both; with quantity 1 a
    // line of 100 that gives up 33 must show 67 in each.
    QList<ReceiptItem> lines;
    for (int i = 0; i < totals.size(); ++i) {
        ReceiptItem line = item(QStringLiteral("b-%1").arg(i), "r-1", QStringLiteral("pending"), menuId);
        line.total = totals.at(i);
        line.price = totals.at(i);
        lines << line;
    }
    return lines;
}

QList<int> column(const QList<ReceiptItem> &lines, int ReceiptItem::*field)
{
    // Values come out in list order, so a case can compare one field of all lines with a literal
    // list in a single check.
    QList<int> values;
    for (const ReceiptItem &line : lines)
        values << line.*field;
    return values;
}

// Shorthand for one order line in the data tables, filled by position: {500, AnyDiscount, 300, 2}
// is a unit price of 500, a floor of 300 a unit and a quantity of 2. Reordering the fields would
// silently change the meaning of those rows.
struct Line
{
    // Price of one unit, not of the line: content() copies it to menu_price, so 500 with quantity
    // 2 makes a line worth 1000.
    int amount = 0;
    int menuId = AnyDiscount;
    // Floor for one unit; 300 with quantity 2 keeps 600 of the line out of reach of a discount.
    // The default 0 sets no floor.
    int minPrice = 0;
    double quantity = 1;
    // Item discount the line already carries before the rule under test is applied.
    int itemDiscount = 0;
};

// Live lines on receipt r-1 of order o-1, created one second apart in list order.
OrderContent content(const QList<Line> &lines)
{
    // Builds the smallest order calculateReceipt can work on. The position in the list fixes both
    // the uuid (i-0, i-1, ...) and the age, so item 0 is the oldest line and the one that settles
    // an odd unit, and modifier rows attach to it by naming i-0. Total is not set here; the cases
    // read it from the result.
    OrderContent content;
    content.order = order("o-1");
    content.receipts << receipt("r-1", "o-1");
    for (int i = 0; i < lines.size(); ++i) {
        ReceiptItem line = item(QStringLiteral("i-%1").arg(i), "r-1", QStringLiteral("pending"), lines.at(i).menuId);
        line.menu_price = lines.at(i).amount;
        line.quantity = lines.at(i).quantity;
        line.min_price = lines.at(i).minPrice;
        line.discount_amount = lines.at(i).itemDiscount;
        // The limit the flow that priced the line kept on it from its position.
        line.max_discount_percent = lines.at(i).menuId == TwentyPercent ? 20 : 100;
        // Distinct seconds keep the settlement order unambiguous; settlementTieByUuid overwrites
        // them with one value to reach the tie rule.
        line.setCreatedAt(Past + i);
        content.items << line;
    }
    return content;
}

// Percent is in hundredths of a percent: 1000 is 10 % and 10000 is 100 %. Sum is in the same unit
// as the line prices. With isReceipt 1 the sum is spread over the lines together, with 0 it is
// meant for each line on its own.
DiscountRule rule(const QString &calcType, int percent, int sum, int isReceipt = 1)
{
    DiscountRule rule;
    rule.calc_type = calcType;
    rule.percent = percent;
    rule.sum = sum;
    rule.is_receipt = isReceipt;
    return rule;
}

// The n-plus-one promotion of the seeded catalogue: a line carrying it is a reward.
constexpr int Promotion = 5;

// Every live line of the result keeps its whole amount, the catalogue price
// times the quantity given, as its total plus its item discount plus its share
// of the receipt discount; the first line that does not, or an empty text.
QString unbalancedLine(const OrderContent &result)
{
    // Modifier rows are not part of the amount computed here, so this check fits contents without
    // recipe changes; the modifier cases compare totals directly instead.
    for (const ReceiptItem &line : result.items) {
        // The product is cut, not rounded: 101 x 0.5 = 50.5 counts as 50, which a 10 % rule splits
        // into a total of 45 and a share of 5.
        const qint64 amount = qint64(std::trunc(double(line.menu_price) * line.quantity));
        // The right side is summed in 64 bits, so a total near the int limit plus its discounts
        // cannot wrap and hide a mismatch.
        if (line.deleted_at == 0 && amount != qint64(line.total) + line.discount_amount + line.discount_receipt)
            return QStringLiteral("%1: %2 is not %3 + %4 + %5")
                .arg(line.uuid)
                .arg(amount)
                .arg(line.total)
                .arg(line.discount_amount)
                .arg(line.discount_receipt);
    }
    // Empty means balanced; otherwise the text names the line and its numbers, so a failed
    // comparison with QString() prints what went wrong.
    return {};
}

QList<int> shares(const OrderContent &result, bool receiptRule)
{
    // A receipt rule writes its share to discount_receipt and an item rule to discount_amount, so
    // the caller has to say which kind it applied; reading the other field would show zeros or an
    // earlier discount.
    QList<int> shares;
    for (const ReceiptItem &line : result.items)
        shares << (receiptRule ? line.discount_receipt : line.discount_amount);
    return shares;
}

} // namespace

// The slots share one seeded bench, and some of them write to it. Keep a case that depends on a
// seeded row ahead of any case that replaces that row.
class TestMathCoreService : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase and released in cleanupTestCase; math() and exec() dereference it
    // unchecked, so neither may be called outside that span.
    std::unique_ptr<FlowBench> m_bench;

    MathCoreService &math() { return *m_bench->core().appServices().mathCoreService; }

    void exec(const QString &sql, const QVariantList &binds = {}) { m_bench->exec(sql, binds); }

private Q_SLOTS:
    // One catalogue for every case: positions with and without a discount
    // limit, recipes, recipe change options and a client with a discount.
    void initTestCase()
    {
        // The order of the steps matters: the bench must exist before exec() can use it, and the
        // catalogue rows must be in the tables before the models are told to update.
        m_bench = std::make_unique<FlowBench>();
        for (const QString &sql : MenuSeed::split({MenuSeed::menu(AnyDiscount, 1),
                                                   MenuSeed::menu(TwentyPercent, 2, "max_discount_percent = 20"),
                                                   MenuSeed::menu(BonusLimited, 3,
                                                                  "max_expense_bonus_percent = 30.9, "
                                                                  "max_replenishment_bonus_percent = 5")}))
            exec(sql);
        // Two recipes of the same price that differ in quantity_in: 3 gives a surcharge of 1000 /
        // 3 = 333 for one unit, and 0 covers the recipe without a pack, where the whole 1000 is
        // taken and nothing is divided.
        exec("INSERT INTO recipe (id, uuid, price, quantity_in, created_at, updated_at) VALUES "
             "(1, 'rc-1', 1000, 3, 1, 1), (2, 'rc-2', 1000, 0, 1, 1)");
        // Group 1 has the type 'change' and group 2 another type; that difference is what
        // recipeChangeFlags expects to find in is_change.
        exec("INSERT INTO recipe_change (id, uuid, is_active, type, name) VALUES (1, 'g-1', 1, 'change', 'Размер'), "
             "(2, 'g-2', 1, 'add', 'Добавки')");
        // Option 11 belongs to the 'change' group and is not free to remove; option 12 belongs to
        // the other group and is. Between them they set each flag once.
        exec("INSERT INTO recipe_change_to (id, recipe_change_id, price, is_sub_free, is_active) VALUES "
             "(11, 1, 40, 0, 1), (12, 2, 40, 1, 1)");
        // Each update is awaited, since a case that ran before the models had loaded would look up
        // positions and options that are not there yet.
        awaitFuture(m_bench->env().menuModel.update());
        awaitFuture(m_bench->env().recipeChangeModel.update());
        awaitFuture(m_bench->env().recipeChangeToModel.update());
        // This row has the id that rewardKeepsItsUnitUnderReceiptRule puts on its third line.
        // clientDiscountPercent later replaces row 5 with a client discount, so cases that need
        // the promotion have to stay above it.
        exec("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type) "
             "VALUES (?, 'd-5', 'n_plus_one', 'second free', 10000, 0, 'e', 'io', 'percent')",
             {Promotion});
    }
    void cleanupTestCase() { m_bench.reset(); }

    // Every worked example of the spread: rounding per line, settlement from
    // the oldest line (ties by uuid), the position's limit and the lowest price.
    void distribution_data()
    {
        // "expected" holds the share of each line and "totals" what is left to pay, both in list
        // order, oldest line first.
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<DiscountRule>("discount");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QList<int>>("totals");
        // The exact share is 333.33 a line; three times 333 makes 999, and the missing unit goes
        // to the oldest line, which ends at 334.
        QTest::newRow("1000 over three lines of 1000")
            << QList<Line>{{1000}, {1000}, {1000}} << rule("sum", 0, 1000) << QList<int>{334, 333, 333}
            << QList<int>{666, 667, 667};
        // The exact shares are 33.33 and 66.67. The older line ends at 34 and the younger at 66,
        // so the two still make exactly 100.
        QTest::newRow("100 over 100 (older) and 200")
            << QList<Line>{{100}, {200}} << rule("sum", 0, 100) << QList<int>{34, 66} << QList<int>{66, 134};
        // Each exact share is 15.5 and the whole discount is 31. Two halves rounded up would give
        // 32, one too many, and the oldest line gives that unit back: 15 and 16.
        QTest::newRow("10 % over 155 and 155")
            << QList<Line>{{155}, {155}} << rule("percent", 1000, 0) << QList<int>{15, 16} << QList<int>{140, 139};
        // Half of 1000 would be 500, but the limit of 20 % stops the share at 200.
        QTest::newRow("50 % capped at the position's 20 %")
            << QList<Line>{{1000, TwentyPercent}} << rule("percent", 5000, 0) << QList<int>{200} << QList<int>{800};
        // The line is worth 500 x 2 = 1000 and its floor is 300 x 2 = 600, so a rule of 100 % can
        // take 400 and no more.
        QTest::newRow("min price 300 x 2 keeps 600 of 1000")
            << QList<Line>{{500, AnyDiscount, 300, 2}} << rule("percent", 10000, 0) << QList<int>{400}
            << QList<int>{600};
        QTest::newRow("a position gone from the catalogue allows any discount")
            << QList<Line>{{1000, Gone}} << rule("percent", 10000, 0) << QList<int>{1000} << QList<int>{0};
        // The first line enters the spread with 1000 - 200 = 800, the second with 1000. A sum of
        // 900 over 1800 is one half: 400 and 500. The first total is then 1000 - 200 - 400 = 400.
        QTest::newRow("item discount taken off before the receipt discount")
            << QList<Line>{{1000, AnyDiscount, 0, 1, 200}, {1000}} << rule("sum", 0, 900)
            << QList<int>{400, 500} << QList<int>{400, 500};
        // The limit covers both discounts together: 20 % of 1000 is 200, the item discount already
        // uses 150, and 50 remains for the receipt share.
        QTest::newRow("receipt share capped with the item discount")
            << QList<Line>{{1000, TwentyPercent, 0, 1, 150}} << rule("percent", 5000, 0) << QList<int>{50}
            << QList<int>{800};
        // The 500 is given to each line, not divided between them. The line of 300 can take 300,
        // and what it could not take is not passed on to the other line.
        QTest::newRow("fixed item discount above the line is cut to it")
            << QList<Line>{{300}, {1000}} << rule("sum", 0, 500, 0) << QList<int>{300, 500} << QList<int>{0, 500};
        // 29 % of 50 is 14.5. Both halves rounded up make 30 against the 29 due on 100, so the
        // oldest line drops to 14.
        QTest::newRow("item percent, exact halves round up")
            << QList<Line>{{50}, {50}} << rule("percent", 2900, 0, 0) << QList<int>{14, 15} << QList<int>{36, 35};
        // The amount is cut to 50 before the 10 % is taken, so the share is 5 and the total 45.
        QTest::newRow("quantity 0.5 of 101")
            << QList<Line>{{101, AnyDiscount, 0, 0.5}} << rule("percent", 1000, 0) << QList<int>{5}
            << QList<int>{45};
    }
    void distribution()
    {
        QFETCH(QList<Line>, lines);
        QFETCH(DiscountRule, discount);
        QFETCH(QList<int>, expected);
        QFETCH(QList<int>, totals);
        const bool receiptRule = discount.is_receipt == 1;
        // The braces build an OrderCalculation on the spot, the content first and the rule second.
        const OrderContent result = math().calculateReceipt({content(lines), discount});
        QCOMPARE(shares(result, receiptRule), expected);
        // The receipt must carry the sum of the line shares as settled, after limits and floors,
        // which can be less than the sum the rule names.
        int sum = 0;
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(result.items.at(i).total, totals.at(i));
            sum += expected.at(i);
        }
        QCOMPARE(unbalancedLine(result), QString());
        if (receiptRule) {
            // The receipt and the order record how the discount was given: a percent rule leaves
            // its percent on the receipt and a base sum of 0, a fixed rule leaves the sum spread
            // and a base percent of 0.
            QCOMPARE(result.receipts.first().discount_amount, sum);
            QCOMPARE(result.receipts.first().discount_base_sum, discount.calc_type == "percent" ? 0 : sum);
            QCOMPARE(result.receipts.first().discount_base_percent, discount.calc_type == "percent" ? discount.percent : 0);
            QCOMPARE(result.order.discount_base_sum, discount.calc_type == "percent" ? 0 : sum);
        } else {
            // An item rule lives on the lines alone; a zero mask shows that no tracked field of
            // the receipt was touched.
            QCOMPARE(result.receipts.first().changedMask, quint64(0));
        }
    }

    // Lines created at the same second: the one whose uuid sorts first takes the unit.
    void settlementTieByUuid()
    {
        // 100 over 300 gives 33 a line and one unit left. The uuids are set out of list order, so
        // i-a stands at index 1 and its 34 cannot come from the list position.
        OrderContent input = content({{100}, {100}, {100}});
        input.items[0].setUuid("i-c");
        input.items[1].setUuid("i-a");
        input.items[2].setUuid("i-b");
        for (ReceiptItem &line : input.items)
            line.setCreatedAt(Past);
        const OrderContent result = math().calculateReceipt({input, rule("sum", 0, 100)});
        QCOMPARE(shares(result, true), (QList<int>{33, 34, 33}));
    }

    // Deleted lines and lines of no amount leave the content untouched.
    void nothingToSpread()
    {
        // One line has no amount and the other is deleted, so the base of the spread is 0; the
        // rule must stop there without dividing by it and without marking the receipt or the
        // order.
        OrderContent input = content({{0}, {1000}});
        input.items[1].deleted_at = Past;
        const OrderContent result = math().calculateReceipt({input, rule("percent", 1000, 0)});
        QCOMPARE(result.items.at(0).changedMask, quint64(0));
        QCOMPARE(result.items.at(1).changedMask, quint64(0));
        QCOMPARE(result.receipts.first().changedMask, quint64(0));
        QCOMPARE(result.order.changedMask, quint64(0));
    }

    // A content the caller keeps stays as it was, and a content handed over
    // (changed in place) comes back exactly as the kept one's result: lines,
    // modifier rows, receipts and order, change masks included.
    void keptAndHandedOverAlike()
    {
        // The modifier row of 200 belongs to line i-0, which makes the amounts 1200, 500 and 300.
        // A sum of 700 over 2000 is 35 %: 420, 175 and 105. The second share is cut to 100 by its
        // 20 % limit, and the 75 cut off goes to nobody.
        OrderCalculation kept{content({{1000}, {500, TwentyPercent}, {300}}), rule("sum", 0, 700)};
        kept.content.items[0].is_recipe_change = true;
        ReceiptItemRecipeChange row;
        row.setUuid("rc-a");
        row.receipt_item_uuid = "i-0";
        row.total = 200;
        row.quantity = 1;
        kept.content.recipe_changes << row;
        // Gathers the change masks of the order, the first receipt, the first modifier row and all
        // the lines into one list. It calls first() on receipts and recipe_changes, so both must
        // hold at least one row.
        const auto masks = [](const OrderContent &c) {
            QList<quint64> masks{c.order.changedMask, c.receipts.first().changedMask,
                                 c.recipe_changes.first().changedMask};
            for (const ReceiptItem &line : c.items)
                masks << line.changedMask;
            return masks;
        };
        // Taken before the first calculation, as the reference that the kept content is compared
        // with twice.
        const QList<quint64> keptMasks = masks(kept.content);

        const OrderContent fromKept = math().calculateReceipt(kept);
        QCOMPARE(shares(fromKept, true), (QList<int>{420, 100, 105}));
        QVERIFY(fromKept.recipe_changes.first().discount_receipt_amount > 0);
        // Masks, shares and the modifier total are all checked on the kept content: a mask alone
        // would miss a value that was written without being tracked.
        QCOMPARE(masks(kept.content), keptMasks);
        QCOMPARE(shares(kept.content, true), (QList<int>{0, 0, 0}));
        QCOMPARE(kept.content.recipe_changes.first().total, 200);

        OrderCalculation handed = kept;
        // After the move handed must not be read again, so the comparisons below use fromHanded
        // and the earlier result.
        const OrderContent fromHanded = math().calculateReceipt(std::move(handed));
        QCOMPARE(shares(fromHanded, true), shares(fromKept, true));
        QCOMPARE(masks(fromHanded), masks(fromKept));
        QVERIFY(fromHanded.order.sameContent(fromKept.order));
        QVERIFY(fromHanded.receipts.first().sameContent(fromKept.receipts.first()));
        QVERIFY(fromHanded.recipe_changes.first().sameContent(fromKept.recipe_changes.first()));
        for (qsizetype i = 0; i < fromKept.items.size(); ++i)
            QVERIFY(fromHanded.items.at(i).sameContent(fromKept.items.at(i)));
        // handed was copied from kept, so this second check shows that working on the copy in
        // place did not reach back into the original.
        QCOMPARE(masks(kept.content), keptMasks);
    }

    // A fixed sum for each line counts the live lines: a deleted line in the
    // list adds nothing to what the live ones get.
    void deletedLineTakesNoShare()
    {
        // If the deleted line counted, two lines of 500 would make 1000 to settle and the live
        // line could end up with more than its own 500.
        OrderContent input = content({{1000}, {1000}});
        input.items[1].deleted_at = Past;
        const OrderContent result = math().calculateReceipt({input, rule("sum", 0, 500, 0)});
        QCOMPARE(result.items.at(0).discount_amount, 500);
        QCOMPARE(result.items.at(1).changedMask, quint64(0));
    }

    // A reward of an n-plus-one promotion costs one unit of currency: its
    // discount is what lies above that unit, never more than the position; a
    // receipt discount never does this.
    void nPlusOneRewardCostsOneUnit()
    {
        // Both the type and is_receipt = 0 matter here: the same rule turned into a receipt rule
        // at the end of the case takes the whole line.
        DiscountRule reward = rule("percent", 10000, 0, 0);
        reward.type = "n_plus_one";
        // The line is worth 400 x 2 = 800. One unit of currency is 100 in these amounts, so 100 is
        // left to pay, the discount is 700, and the price of one unit is 100 / 2 = 50.
        const OrderContent item = math().calculateReceipt({content({{400, AnyDiscount, 0, 2}}), reward});
        QCOMPARE(item.items.first().total, 100);
        QCOMPARE(item.items.first().price, 50);
        QCOMPARE(item.items.first().discount_amount, 700);
        QCOMPARE(unbalancedLine(item), QString());
        // A line of 60 is already below the 100 a reward costs, so it keeps its 60 and gets no
        // discount; the price is not raised to 100.
        const OrderContent cheap = math().calculateReceipt({content({{60}}), reward});
        QCOMPARE(cheap.items.first().total, 60);
        QCOMPARE(cheap.items.first().discount_amount, 0);
        reward.is_receipt = 1;
        // With is_receipt set to 1 the 100 % applies in full: the total goes to 0 and no unit is
        // held back.
        QCOMPARE(math().calculateReceipt({content({{400}}), reward}).items.first().total, 0);
    }

    // Lines of 2000 and a reward priced at its one unit (total 2100): any
    // receipt rule passes the reward over, so it keeps its 100 and the rule is
    // spread over the 2000 alone; a reward still holding a share gives it back.
    void rewardKeepsItsUnitUnderReceiptRule_data()
    {
        QTest::addColumn<DiscountRule>("discount");
        QTest::addColumn<int>("heldShare");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("10 %") << rule("percent", 1000, 0) << 0 << QList<int>{100, 100, 0};
        QTest::newRow("fixed 200") << rule("sum", 0, 200) << 0 << QList<int>{100, 100, 0};
        // The two ordinary lines can absorb 2000 of the 5000. The rest is lost; it must not spill
        // over onto the reward.
        QTest::newRow("fixed 5000, more than the lines") << rule("sum", 0, 5000) << 0 << QList<int>{1000, 1000, 0};
        QTest::newRow("100 %") << rule("percent", 10000, 0) << 0 << QList<int>{1000, 1000, 0};
        // The reward comes in with a receipt share of 10 left from an earlier rule. It must leave
        // with 0, which brings its total to 1000 - 900 = 100 again.
        QTest::newRow("a held share given back") << rule("percent", 1000, 0) << 10 << QList<int>{100, 100, 0};
    }
    void rewardKeepsItsUnitUnderReceiptRule()
    {
        QFETCH(DiscountRule, discount);
        QFETCH(int, heldShare);
        QFETCH(QList<int>, expected);
        // The third line is the reward: worth 1000 with an item discount of 900, which leaves the
        // 100 it has to keep under every rule in the table.
        OrderContent input = content({{1000}, {1000}, {1000, AnyDiscount, 0, 1, 900}});
        input.items[2].discount_id = Promotion;
        input.items[2].reward_calc_type = QStringLiteral("percent");
        input.items[2].reward_value = 10000;
        input.items[2].discount_receipt = heldShare;
        const OrderContent result = math().calculateReceipt({input, discount});
        QCOMPARE(shares(result, true), expected);
        QCOMPARE(result.items.at(2).total, 100);
        QCOMPARE(result.items.at(2).discount_amount, 900);
        // The receipt's discount is the two ordinary shares alone, so a share wrongly left on the
        // reward would show up here as well.
        QCOMPARE(result.receipts.first().discount_amount, expected.at(0) + expected.at(1));
        QCOMPARE(unbalancedLine(result), QString());
    }

    // A line whose receipt is removed (a peer's partial journal can leave its
    // lines live) takes no share of the order's rule and is left as it is: a
    // sum of 1000 over a live and a removed receipt goes to the live one whole.
    void lineOfRemovedReceiptTakesNoShare_data()
    {
        // The outcome must be the same whether the removed receipt is present with its deletion
        // mark or absent from the content altogether.
        QTest::addColumn<bool>("removedListed");
        QTest::newRow("removed receipt in the content") << true;
        QTest::newRow("removed receipt not read") << false;
    }
    void lineOfRemovedReceiptTakesNoShare()
    {
        QFETCH(bool, removedListed);
        OrderContent input = content({{1000}, {1000}});
        // The second line moves to r-2 with a share of 40 already taken, 1000 - 40 = 960. The zero
        // mask expected below means that this share stays, unlike the one a reward gives back.
        input.items[1].receipt_uuid = "r-2";
        input.items[1].discount_receipt = 40;
        input.items[1].total = 960;
        if (removedListed) {
            Receipt removed = receipt("r-2", "o-1");
            removed.deleted_at = Past;
            input.receipts << removed;
        }
        const OrderContent result = math().calculateReceipt({input, rule("sum", 0, 1000)});
        // Had both lines shared the sum, each would have got 500; the live line takes the full
        // 1000 and its total drops to 0.
        QCOMPARE(result.items.at(0).discount_receipt, 1000);
        QCOMPARE(result.items.at(0).total, 0);
        QCOMPARE(result.items.at(1).changedMask, quint64(0));
        QCOMPARE(result.receipts.first().discount_amount, 1000);
        QCOMPARE(result.order.discount_base_sum, 1000);
    }

    // The line's share spread over its recipe changes: kept, live rows only.
    void modifierShares()
    {
        OrderContent input = content({{1000}});
        input.items[0].is_recipe_change = true;
        // Builds a modifier row on line i-0. is_removed and deleted_at are separate states: a
        // removed row still counts in the line's amount but gets no share written, while a deleted
        // row does neither.
        const auto change = [](const QString &uuid, int total, bool removed, qint64 deleted) {
            ReceiptItemRecipeChange row;
            row.setUuid(uuid);
            row.receipt_item_uuid = "i-0";
            row.total = total;
            row.quantity = 1;
            row.is_removed = removed;
            row.deleted_at = deleted;
            return row;
        };
        input.recipe_changes << change("rc-a", 200, false, 0) << change("rc-b", 300, true, 0)
                             << change("rc-gone", 500, false, Past);
        const OrderContent result = math().calculateReceipt({input, rule("percent", 1000, 0)});
        // C = 200 + 300 (the removed row counts, the deleted one does not); A = 1500.
        QCOMPARE(result.items.first().discount_receipt, 150);
        // The line's 150 is 10 % of 1500, so the row of 200 takes 20 and keeps 180. The part that
        // falls to the removed row of 300 is not written to it.
        QCOMPARE(result.recipe_changes.at(0).discount_receipt_amount, 20);
        QCOMPARE(result.recipe_changes.at(0).total, 180);
        QCOMPARE(result.recipe_changes.at(1).changedMask, quint64(0));
        QCOMPARE(result.recipe_changes.at(2).changedMask, quint64(0));
        QCOMPARE(result.recipe_changes.at(2).total, 500);
    }

    // A line's modifier row takes its part of the line's settled share, never
    // the rule's whole sum: the row never goes below 0, the rows never take
    // more than the line, and the position's limit cuts the row too.
    void modifierRowsTakePartOfTheLine_data()
    {
        // "expected" and "totals" describe the lines with the modifier included, "rowShare" and
        // "rowTotal" the single modifier row of 100 that the test attaches to the first line.
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<DiscountRule>("discount");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QList<int>>("totals");
        QTest::addColumn<int>("rowShare");
        QTest::addColumn<int>("rowTotal");
        // The first line is worth 100 + 100 = 200 and the order 10000, so the sum is 10 %: 20 and
        // 980. The row takes its half of the 20, not a part reckoned from 1000.
        QTest::newRow("receipt sum 1000 over 100 + modifier 100 and 9800")
            << QList<Line>{{100}, {9800}} << rule("sum", 0, 1000) << QList<int>{20, 980} << QList<int>{180, 8820}
            << 10 << 90;
        // The line and its modifier make 300, so the 500 is cut to 300 and the row gives up its
        // whole 100, stopping at 0.
        QTest::newRow("item sum 500 over 200 + modifier 100")
            << QList<Line>{{200}} << rule("sum", 0, 500, 0) << QList<int>{300} << QList<int>{0} << 100 << 0;
        // The limit applies to the line with its modifier: 20 % of 1100 is 220, of which the row
        // carries 20.
        QTest::newRow("receipt 50 % capped at 20 % with a modifier")
            << QList<Line>{{1000, TwentyPercent}} << rule("percent", 5000, 0) << QList<int>{220} << QList<int>{880}
            << 20 << 80;
        QTest::newRow("item 50 % capped at 20 % with a modifier")
            << QList<Line>{{1000, TwentyPercent}} << rule("percent", 5000, 0, 0) << QList<int>{220}
            << QList<int>{880} << 20 << 80;
        QTest::newRow("receipt 10 %, uncapped")
            << QList<Line>{{1000}} << rule("percent", 1000, 0) << QList<int>{110} << QList<int>{990} << 10 << 90;
        // The floor of 900 leaves 100 of the 1000 to take. The row is a tenth of the line and
        // takes a tenth of that share, 10.
        QTest::newRow("lowest price keeps the line and its row")
            << QList<Line>{{900, AnyDiscount, 900}} << rule("sum", 0, 1000) << QList<int>{100} << QList<int>{900}
            << 10 << 90;
    }
    void modifierRowsTakePartOfTheLine()
    {
        QFETCH(QList<Line>, lines);
        QFETCH(DiscountRule, discount);
        QFETCH(QList<int>, expected);
        QFETCH(QList<int>, totals);
        OrderContent input = content(lines);
        input.items[0].is_recipe_change = true;
        ReceiptItemRecipeChange row;
        row.setUuid("rc-a");
        row.receipt_item_uuid = "i-0";
        row.total = 100;
        row.quantity = 1;
        input.recipe_changes << row;
        const bool receiptRule = discount.is_receipt == 1;
        const OrderContent result = math().calculateReceipt({input, discount});
        QCOMPARE(shares(result, receiptRule), expected);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(result.items.at(i).total, totals.at(i));
        const ReceiptItemRecipeChange &change = result.recipe_changes.first();
        // QTEST compares with the named column of the current data row, so the row's share needs
        // no QFETCH; as in shares(), the kind of rule picks the field.
        QTEST(receiptRule ? change.discount_receipt_amount : change.discount_amount, "rowShare");
        QTEST(change.total, "rowTotal");
        // The row has quantity 1, so its price for one unit must follow its discounted total.
        QCOMPARE(change.price, change.total);
    }

    // Bad lines: no quantity has no unit price (and no division), a NaN or
    // negative quantity gives no amount, an amount beyond the money fields is refused.
    void badInput()
    {
        // A quantity of 0 makes the line worth nothing: it ends with a price and total of 0, and
        // the 10 % falls on the second line alone, 100.
        OrderContent noQuantity = content({{1000, AnyDiscount, 0, 0}, {1000}});
        const OrderContent result = math().calculateReceipt({noQuantity, rule("percent", 1000, 0)});
        QCOMPARE(result.items.at(0).price, 0);
        QCOMPARE(result.items.at(0).total, 0);
        QCOMPARE(result.items.at(1).discount_receipt, 100);

        const OrderContent nan = math().calculateReceipt(
            {content({{1000, AnyDiscount, 0, std::numeric_limits<double>::quiet_NaN()}}), rule("percent", 1000, 0)});
        // A NaN amount compares false with everything, so it has to be caught explicitly; the zero
        // mask shows the line was passed over with nothing written.
        QCOMPARE(nan.items.first().changedMask, quint64(0));

        // The negative line must not shrink the base of the spread or receive a share of its own:
        // the other line takes the full 200.
        const OrderContent negative =
            math().calculateReceipt({content({{1000, AnyDiscount, 0, -1}, {3000}}), rule("sum", 0, 200)});
        QCOMPARE(negative.items.at(0).discount_receipt, 0);
        QCOMPARE(negative.items.at(0).total, 0);
        QCOMPARE(negative.items.at(1).discount_receipt, 200);

        // Five below the largest int, 2147483642. One percent of it is 21474836.42, kept as
        // 21474836, so any intermediate product held in an int would overflow here.
        const int nearLimit = std::numeric_limits<int>::max() - 5;
        const OrderContent big = math().calculateReceipt({content({{nearLimit}}), rule("percent", 100, 0)});
        QCOMPARE(big.items.first().discount_receipt, 21474836);
        QCOMPARE(big.items.first().total, nearLimit - 21474836);
        // Two such lines still fit: the sums are 64-bit.
        const OrderContent two = math().calculateReceipt({content({{nearLimit}, {nearLimit}}), rule("sum", 0, 10)});
        QCOMPARE(shares(two, true), (QList<int>{5, 5}));
        // A line worth more than an int holds is refused, not wrapped.
        QVERIFY_THROWS_EXCEPTION(TextException,
                                 math().calculateReceipt({content({{nearLimit, AnyDiscount, 0, 2}}), rule("sum", 0, 10)})
                                     .items.size());
    }

    void priceAndTotal_data()
    {
        // "changes" is the total of the modifiers for the whole line, not for one unit; price and
        // total are 64-bit so that results past the int range can be stated.
        QTest::addColumn<int>("menuPrice");
        QTest::addColumn<int>("recipePrice");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("changes");
        QTest::addColumn<qint64>("price");
        QTest::addColumn<qint64>("total");
        // (100 + 50) x 0.5 = 75, plus changes of 30 makes 105 for the line; the price of one unit
        // is 105 / 0.5 = 210.
        QTest::newRow("half with changes") << 100 << 50 << 0.5 << 30 << qint64(210) << qint64(105);
        // Nothing can be divided by a quantity of 0, so the price falls back to 100 + 50 without
        // the changes, and the total is the changes alone.
        QTest::newRow("no quantity") << 100 << 50 << 0.0 << 30 << qint64(150) << qint64(30);
        // 99 x 0.333 = 32.967 becomes 33, and 33 / 0.333 = 99.1 comes back as a price of 99.
        QTest::newRow("base rounds up") << 99 << 0 << 0.333 << 0 << qint64(99) << qint64(33);
        // In binary floating point 100 x 1.1 lands just above 110, so rounding the raw product up
        // would give 111.
        QTest::newRow("exact product 100 x 1.1") << 100 << 0 << 1.1 << 0 << qint64(100) << qint64(110);
        // 3 x 100 + 100 = 400, and 400 / 3 = 133.33 is cut to 133. Price times quantity therefore
        // need not give the total again.
        QTest::newRow("changes spread, truncated") << 100 << 0 << 3.0 << 100 << qint64(133) << qint64(400);
        QTest::newRow("quantity not a number")
            << 100 << 0 << std::numeric_limits<double>::quiet_NaN() << 30 << qint64(100) << qint64(30);
        QTest::newRow("beyond the int range is exact")
            << std::numeric_limits<int>::max() << 0 << 2.0 << 0 << qint64(std::numeric_limits<int>::max())
            << 2 * qint64(std::numeric_limits<int>::max());
    }
    void priceAndTotal()
    {
        QFETCH(int, menuPrice);
        QFETCH(int, recipePrice);
        QFETCH(double, quantity);
        QFETCH(int, changes);
        const PriceTotal result = ItemPrice(menuPrice, recipePrice, quantity).priceAndTotal(changes);
        QTEST(result.price, "price");
        QTEST(result.total, "total");
    }

    void recipeChangePrices_data()
    {
        QTest::addColumn<bool>("isChange");
        QTest::addColumn<bool>("subFree");
        QTest::addColumn<double>("rowQuantity");
        QTest::addColumn<double>("itemQuantity");
        QTest::addColumn<qint64>("price");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("freeRemoval");
        // The row of a 'change' group follows the quantity of the line: 40 x 2.5 = 100. In the
        // next row, of another group, the line's 2.5 has no effect and 40 stays 40.
        QTest::newRow("change, per unit of the line") << true << false << 1.0 << 2.5 << qint64(100) << qint64(100) << false;
        QTest::newRow("other group") << false << false << 1.0 << 2.5 << qint64(40) << qint64(40) << false;
        // A negative row quantity means the option is taken off. For an option free to remove,
        // price and total both become 0 and the flag tells this apart from an ordinary zero price.
        QTest::newRow("free removal") << false << true << -1.0 << 1.0 << qint64(0) << qint64(0) << true;
        QTest::newRow("free option added is priced") << false << true << 1.0 << 1.0 << qint64(40) << qint64(40) << false;
        // Taking off a paid option keeps the unit price at 40 and turns the total negative, which
        // lowers the line by 40.
        QTest::newRow("removal of a paid option") << false << false << -1.0 << 1.0 << qint64(40) << qint64(-40) << false;
    }
    void recipeChangePrices()
    {
        QFETCH(bool, isChange);
        QFETCH(bool, subFree);
        QFETCH(double, rowQuantity);
        QFETCH(double, itemQuantity);
        const RecipeChangePrice result = recipeChangePrice({isChange, subFree}, 40, rowQuantity, itemQuantity);
        QTEST(result.price, "price");
        QTEST(result.total, "total");
        QTEST(result.free_removal, "freeRemoval");
    }

    // Flags of an option come from the catalogue models; an unknown option has none.
    void recipeChangeFlags()
    {
        // Option 11 gets is_change through its group 1, while is_sub_free comes from the option's
        // own row; option 12 has the two the other way round.
        const RecipeChangeFlags change = math().recipeChangeFlags(11);
        QVERIFY(change.is_change);
        QVERIFY(!change.is_sub_free);
        const RecipeChangeFlags free = math().recipeChangeFlags(12);
        QVERIFY(!free.is_change);
        QVERIFY(free.is_sub_free);
        const RecipeChangeFlags unknown = math().recipeChangeFlags(99);
        QVERIFY(!unknown.is_change && !unknown.is_sub_free);
    }

    void itemPrice_data()
    {
        QTest::addColumn<bool>("freePriceMenu");
        QTest::addColumn<int>("freePrice");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("recipeId");
        QTest::addColumn<bool>("noRecipePrice");
        QTest::addColumn<int>("menuPrice");
        QTest::addColumn<int>("recipePrice");
        // The recipe costs 1000 for a pack of 3, so one unit adds 1000 / 3 = 333.
        QTest::newRow("recipe for a pack of 3") << false << 0 << "recipe" << 1 << false << 100 << 333;
        QTest::newRow("recipe without pack") << false << 0 << "recipe" << 2 << false << 100 << 1000;
        QTest::newRow("not a recipe nomenclature") << false << 0 << "goods" << 1 << false << 100 << 0;
        QTest::newRow("reward line: no surcharge") << false << 0 << "recipe" << 1 << true << 100 << 0;
        QTest::newRow("unknown recipe") << false << 0 << "recipe" << 77 << false << 100 << 0;
        QTest::newRow("free price typed") << true << 250 << "goods" << 0 << false << 250 << 0;
        // A position with a free price still falls back to its catalogue price of 100 when the
        // typed price is 0; the row below shows the reverse, a typed price without effect on an
        // ordinary position.
        QTest::newRow("free price position, none typed") << true << 0 << "goods" << 0 << false << 100 << 0;
        QTest::newRow("typed price ignored") << false << 250 << "goods" << 0 << false << 100 << 0;
    }
    void itemPrice()
    {
        QFETCH(bool, freePriceMenu);
        QFETCH(int, freePrice);
        QFETCH(QString, type);
        QFETCH(int, recipeId);
        QFETCH(bool, noRecipePrice);
        // This is a local copy, so turning is_free_price on or off for one data row does not alter
        // the catalogue model used by the next.
        Menu menu = m_bench->env().menuModel.menuById(AnyDiscount);
        menu.is_free_price = freePriceMenu;
        const ItemPrice price = runOnPool(
            [&] { return math().itemPrice(menu, type, recipeId, 2.5, freePrice, noRecipePrice); });
        QTEST(price.menu_price, "menuPrice");
        QTEST(price.recipe_price, "recipePrice");
        QCOMPARE(price.quantity, 2.5);
    }

    // With n-plus-one quantities [2] every third line of a position is a reward.
    void rewardLines()
    {
        m_bench->store(order("o-rw"));
        Receipt lines = receipt("r-rw", "o-rw");
        // Legal entity and taxation are set alike on the receipt and on the menu position below,
        // so that the question asked over the whole order looks at the same lines as the one asked
        // over the receipt.
        lines.legal_entity_uuid = "le-1";
        lines.taxation = "osn";
        m_bench->store(lines);
        QList<bool> rewards;
        QList<bool> inOrder;
        Menu menu = m_bench->env().menuModel.menuById(AnyDiscount);
        menu.legal_entity_uuid = "le-1";
        menu.taxation = "osn";
        for (int line = 1; line <= 6; ++line) {
            rewards << runOnPool([&] {
                return math().isNPlusOneRewardLine("r-rw", AnyDiscount, 0, true, QJsonArray{2});
            });
            inOrder << runOnPool([&] {
                return math().isNPlusOneRewardLineInOrder(order("o-rw"), menu, 0, true, QJsonArray{2});
            });
            m_bench->store(item(QStringLiteral("rw-%1").arg(line), "r-rw"));
        }
        QCOMPARE(rewards, (QList<bool>{false, false, true, false, false, true}));
        QCOMPARE(inOrder, rewards);
        QVERIFY(!math().isNPlusOneRewardLine("r-rw", AnyDiscount, 0, false, QJsonArray{2}));
        // Six lines stored: with an empty array every line is one; a negative count never.
        QVERIFY(runOnPool([&] { return math().isNPlusOneRewardLine("r-rw", AnyDiscount, 0, true, {}); }));
        QVERIFY(!runOnPool([&] { return math().isNPlusOneRewardLine("r-rw", AnyDiscount, 0, true, QJsonArray{-1}); }));
    }

    void clientDiscountPercent_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("steps");
        QTest::addColumn<QString>("client");
        QTest::addColumn<qint64>("spent");
        QTest::addColumn<int>("percent");
        // Spending of 6000 would reach a step, but with steps off the base of 1000 (10 %) applies.
        QTest::newRow("simple") << "client_simple" << false << "c-1" << qint64(6000) << 1000;
        // 6000 is past the steps at 3000 and 5000, and the higher of the two wins: 2000, not 1500.
        QTest::newRow("step by spending") << "client_simple" << true << "c-1" << qint64(6000) << 2000;
        // Spending past what an int holds picks its step, not the base percent.
        QTest::newRow("spent 2^31") << "client_simple" << true << "c-1" << qint64(2147483648) << 2000;
        // The top step starts at 2147483648. The row above spends exactly that and stays at 2000,
        // so a step has to be exceeded, not just reached; 3,000,000,000 exceeds it and gets 2500.
        QTest::newRow("spent 3,000,000,000") << "client_simple" << true << "c-1" << qint64(3000000000) << 2500;
        QTest::newRow("another type") << "client_bonus" << false << "c-1" << qint64(6000) << 0;
        QTest::newRow("unknown client") << "client_simple" << false << "c-404" << qint64(6000) << 0;
        // Pasted into the SQL text, this uuid would turn the condition into one that matches any
        // client. The expected 0 shows that it is compared as a plain value.
        QTest::newRow("uuid with a quote") << "client_simple" << false << "c-1' OR '1'='1" << qint64(6000) << 0;
        QTest::newRow("no client") << "client_simple" << false << "" << qint64(6000) << 0;
    }
    void clientDiscountPercent()
    {
        QFETCH(QString, type);
        QFETCH(bool, steps);
        QFETCH(QString, client);
        QFETCH(qint64, spent);
        // INSERT OR REPLACE lets each data row write the same ids again. It also overwrites the
        // n-plus-one promotion that initTestCase stored under id 5, and that one is not put back.
        exec("INSERT OR REPLACE INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type, is_steps) "
             "VALUES (5, 'd-5', ?, 'client', 1000, 0, 'client', 'in', 'percent', ?)",
             {type, int(steps)});
        exec("INSERT OR REPLACE INTO discount_step (id, discount_id, percent, up_amount) VALUES (1, 5, 1500, 3000), "
             "(2, 5, 2000, 5000), (3, 5, 2500, 2147483648)");
        exec("INSERT OR REPLACE INTO client (uuid, is_active, is_male, total_spent, discount_id) VALUES ('c-1', 1, 0, ?, 5)",
             {spent});
        QTEST(runOnPool([&] { return math().clientDiscountPercent(client); }), "percent");
    }

    // The most that may be paid with bonuses: the position's percent (30.9 %
    // exactly) under the programme's cap, never below a line's price floor.
    void maxExpenseBonus()
    {
        // The first line is limited by its position: 30.9 % of 1000 is 309. The second may use any
        // percent but has a floor of 300 x 2 = 600, which leaves 400.
        QList<ReceiptItem> lines = bonusLines({1000}, BonusLimited) + bonusLines({1000});
        lines[1].min_price = 300;
        lines[1].quantity = 2;
        QCOMPARE(math().maxExpenseBonus(lines, Discount()), 309 + 400);
        Discount programme;
        programme.id = 1;
        // A programme cap of 20 % is below what either line allowed before, so each gives 200; the
        // tighter of the two limits decides line by line.
        programme.maximum_payment_with_bonus = 2000;
        QCOMPARE(math().maxExpenseBonus(lines, programme), 200 + 200);
    }

    void expenseBonusSpread()
    {
        const QList<ReceiptItem> halves = math().distributeExpenseBonus(bonusLines({50, 50}), 100, true);
        QCOMPARE(column(halves, &ReceiptItem::expense_bonus), (QList<int>{50, 50}));
        QCOMPARE(column(halves, &ReceiptItem::total), (QList<int>{0, 0}));
        // Here the odd unit lands on the last line, 33, 33 and 34, whereas the discount spread
        // settles on the oldest one.
        const QList<ReceiptItem> thirds = math().distributeExpenseBonus(bonusLines({100, 100, 100}), 100, true);
        QCOMPARE(column(thirds, &ReceiptItem::expense_bonus), (QList<int>{33, 33, 34}));
        QCOMPARE(column(thirds, &ReceiptItem::total), (QList<int>{67, 67, 66}));
        QCOMPARE(column(thirds, &ReceiptItem::price), (QList<int>{67, 67, 66}));
        // A second payment subtracts only its own share.
        const QList<ReceiptItem> again = math().distributeExpenseBonus(thirds, 30, true);
        QCOMPARE(column(again, &ReceiptItem::expense_bonus), (QList<int>{43, 43, 44}));
        QCOMPARE(column(again, &ReceiptItem::total), (QList<int>{57, 57, 56}));
        // Taking a payment back restores the lines.
        const QList<ReceiptItem> back =
            math().distributeExpenseBonus(math().distributeExpenseBonus(again, 30, false), 100, false);
        QCOMPARE(column(back, &ReceiptItem::expense_bonus), (QList<int>{0, 0, 0}));
        QCOMPARE(column(back, &ReceiptItem::total), (QList<int>{100, 100, 100}));
        // The spread uses the same 30.9 % as the maximum; the rest stays unspread.
        const QList<ReceiptItem> capped = math().distributeExpenseBonus(bonusLines({1000}, BonusLimited), 500, true);
        QCOMPARE(capped.first().expense_bonus, 309);
        QCOMPARE(capped.first().total, 691);
        // A payment of 0 must return the lines unmarked, not rewritten with equal values.
        QCOMPARE(math().distributeExpenseBonus(bonusLines({100}), 0, true).first().changedMask, quint64(0));
        // A payment that took the lines' whole totals is taken back whole.
        const QList<ReceiptItem> restored = math().distributeExpenseBonus(halves, 100, false);
        QCOMPARE(column(restored, &ReceiptItem::expense_bonus), (QList<int>{0, 0}));
        QCOMPARE(column(restored, &ReceiptItem::total), (QList<int>{50, 50}));
    }

    void replenishmentBonus()
    {
        // A programme of 10 % plus a fixed 50. The cases below change this one object step by
        // step, so their order matters.
        Discount programme;
        programme.id = 1;
        programme.is_active = true;
        programme.percent = 1000;
        programme.sum = 50;
        const QList<ReceiptItem> lines =
            bonusLines({1000}) + bonusLines({1000}, BonusLimited) + bonusLines({1000});
        // 10 % of 1000 twice, the middle line held to its own 5 %, and the fixed 50 once: 300.
        QCOMPARE(math().replenishmentBonusLimit(programme, DiscountStep(), lines), 100 + 50 + 100 + 50);
        // The fixed sum is earned once, so the lines earn exactly the limit.
        const QList<ReceiptItem> earned = math().distributeReplenishmentBonus(lines, programme, DiscountStep());
        // The first line carries the fixed 50 on top of its 100; the three add up to the same 300
        // as the limit.
        QCOMPARE(column(earned, &ReceiptItem::replenishment_bonus), (QList<int>{150, 50, 100}));
        DiscountStep step;
        step.id = 2;
        step.percent = 2000;
        programme.is_steps = true;
        // With steps on, the step's 20 % replaces the programme's 10 % and is not added to it:
        // 200, plus the fixed 50.
        QCOMPARE(math().replenishmentBonusLimit(programme, step, bonusLines({1000})), 200 + 50);
        programme.is_steps = false;
        programme.percent = 0;
        // With no percent the fixed 50 is still earned, and it falls on the first line alone.
        QCOMPARE(column(math().distributeReplenishmentBonus(lines, programme, DiscountStep()),
                        &ReceiptItem::replenishment_bonus),
                 (QList<int>{50, 0, 0}));
        // Switched off, the programme gives nothing although its fixed sum is still 50, and the
        // lines come back unmarked.
        programme.is_active = false;
        QCOMPARE(math().replenishmentBonusLimit(programme, DiscountStep(), lines), 0);
        QCOMPARE(math().distributeReplenishmentBonus(lines, programme, DiscountStep()).first().changedMask,
                 quint64(0));
    }

    // The service owns both discount view models over the environment's discount list.
    void ownsDiscountViewModels()
    {
        // Taken as a plain QObject so that the view models are read by property name; a property
        // that is missing or of another type would give a null pointer and fail the comparison
        // with the getter.
        QObject &service = math();
        auto *item = service.property("discountReceiptItemViewModel").value<DiscountReceiptItemViewModel *>();
        auto *whole = service.property("discountReceiptViewModel").value<DiscountReceiptViewModel *>();
        QCOMPARE(item, math().discountReceiptItemViewModel());
        QCOMPARE(whole, math().discountReceiptViewModel());
        QCOMPARE(item->sourceModel(), &m_bench->env().discountModel);
        QCOMPARE(whole->sourceModel(), &m_bench->env().discountModel);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the .moc include after this line has to
// stay: it brings in the meta-object code through which Qt Test finds the slots.
KV_TEST_GUILESS_MAIN(TestMathCoreService)
#include "tst_mathcoreservice.moc"
