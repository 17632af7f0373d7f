#include "moneypoint.h"
#include "seededruns.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

// The oracle's own arithmetic, written from the rules of the receipt
// calculation and nothing else of the code under test.

// `hundredths` hundredths of a percent of the whole amount a, rounded half up
// on its first decimal digit, in exact integers (29 % of 50 is 15, where a
// double gives 14.4999...).
qint64 percentOf(qint64 hundredths, qint64 a)
{
    const qint64 scaled = hundredths * a;
    return scaled / 10000 + (scaled % 10000 >= 5000 ? 1 : 0);
}

struct Line
{
    QString uuid;
    qint64 createdAt = 0;
    int menuId = 0;
    QString legalEntity;
    int unitPrice = 0;
    double quantity = 0;
    bool live = true;
    bool reward = false; // a reward of the n-plus-one promotion
    bool poured = false; // a draft drink poured from the keg
    int itemBase = 0; // the item percent in hundredths
    qint64 item = 0;    // the item discount
    qint64 receipt = 0; // the share of the receipt discount

    qint64 amount() const { return qint64(std::trunc(double(unitPrice) * quantity)); }
    qint64 total() const { return std::max<qint64>(amount() - item - receipt, 0); }
    // Thousandths of a unit (millilitres of a drink): every quantity sent is exact in them.
    qint64 thousandths() const { return std::llround(quantity * 1000); }
};

// A reward costs one unit of currency (100), never more than its position:
// its discount is what lies above that.
constexpr qint64 RewardPrice = 100;
// The promotion of the point: every second unit of any position is a reward.
constexpr int PromotionId = 5;
constexpr qint64 PromotionN = 2;
// The keg k-1 holds 30 l; the draft drink 9 costs 100 a litre.
constexpr qint64 KegVolume = 30000; // millilitres
constexpr int DraftId = 9;
constexpr int DraftPrice = 100;
// The client c-1's discount: 10 %, as the order's receipt rule.
constexpr int ClientPercent = 1000;

struct Rule
{
    bool percent = false;
    int value = 0; // hundredths of a percent, or minor units
    bool catalogue = false; // a discount of the catalogue, or the client's
};

// The catalogue of the point (MoneyPoint): price and legal entity by position.
struct Position
{
    int menuId;
    int price;
    const char *legalEntity;
};
constexpr Position Positions[] = {{7, 1000, "le-1"}, {8, 1000, "le-2"}, {10, 50, "le-1"}};

class Oracle
{
public:
    QList<Line> lines;
    std::optional<Rule> receiptRule;

    // One rule spread over `chosen` (positions in `lines`): a receipt rule
    // over what the item discounts leave, an item rule over the whole amount.
    void spread(const QList<qsizetype> &chosen, bool isReceipt, const Rule &rule)
    {
        QList<qint64> amounts;
        qint64 total = 0;
        for (qsizetype i : chosen) {
            const Line &line = lines.at(i);
            amounts << line.amount() - (isReceipt ? line.item : 0);
            total += amounts.last();
        }
        if (total == 0) {
            // Nothing to spread: a line still holding a share of this kind gives it back.
            for (qsizetype k = 0; k < chosen.size(); ++k) {
                Line &line = lines[chosen.at(k)];
                if (isReceipt)
                    line.receipt = 0;
                else if (line.item != 0) {
                    line.item = 0;
                    line.itemBase = rule.percent ? rule.value : 0;
                }
            }
            return;
        }
        QList<qint64> shares;
        qint64 sum = 0;
        for (qint64 a : amounts) {
            qint64 d = 0;
            if (rule.percent)
                d = percentOf(rule.value, a);
            else if (isReceipt)
                d = qint64(rule.value) * a / total; // the exact quotient, truncated
            else
                d = rule.value;
            shares << d;
            sum += d;
        }
        const qint64 target = rule.percent ? percentOf(rule.value, total)
                                           : (isReceipt ? rule.value : qint64(rule.value) * chosen.size());
        qint64 rest = target - sum;
        QList<qsizetype> order(chosen.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
            const Line &a = lines.at(chosen.at(x));
            const Line &b = lines.at(chosen.at(y));
            return a.createdAt != b.createdAt ? a.createdAt < b.createdAt : a.uuid < b.uuid;
        });
        for (qsizetype k : order) {
            if (rest == 0)
                break;
            if (rest > 0 && shares[k] < amounts[k]) {
                ++shares[k];
                --rest;
            } else if (rest < 0 && shares[k] > 0) {
                --shares[k];
                ++rest;
            }
        }
        for (qsizetype k = 0; k < chosen.size(); ++k) {
            Line &line = lines[chosen.at(k)];
            qint64 d = shares.at(k);
            if (isReceipt) {
                // Every position here takes up to 100 %.
                const qint64 cap = amounts.at(k) + line.item;
                if (line.item + d > cap)
                    d = std::max<qint64>(cap - line.item, 0);
                line.receipt = d;
            } else {
                const qint64 cap = amounts.at(k);
                if (line.receipt + d > cap)
                    d = std::max<qint64>(cap - line.receipt, 0);
                line.item = d;
                line.itemBase = rule.percent ? rule.value : 0;
            }
        }
    }

    QList<qsizetype> liveLines(int menuId = 0) const
    {
        QList<qsizetype> out;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines.at(i).live && (menuId == 0 || lines.at(i).menuId == menuId))
                out << i;
        return out;
    }

    // The live lines a discount reaches: every one but the rewards.
    QList<qsizetype> paidLines(int menuId = 0) const
    {
        QList<qsizetype> out;
        for (qsizetype i : liveLines(menuId))
            if (!lines.at(i).reward)
                out << i;
        return out;
    }

    // A position's lines share its item rule: the average of their percents.
    void spreadPositionRule(int menuId)
    {
        const QList<qsizetype> group = paidLines(menuId);
        qint64 percents = 0;
        for (qsizetype i : group)
            percents += lines.at(i).itemBase;
        if (percents != 0 && !group.isEmpty())
            spread(group, false, {true, int(percents / group.size())});
    }

    // A receipt rule passes the rewards over: they keep their one unit.
    void spreadReceiptRule()
    {
        if (receiptRule)
            spread(paidLines(), true, *receiptRule);
    }

    // What the receipts took of the order's rule.
    qint64 taken() const
    {
        qint64 sum = 0;
        for (const Line &line : lines)
            if (line.live)
                sum += line.receipt;
        return sum;
    }

    // The units bought toward the promotion and the rewards given, in thousandths.
    bool rewardDue() const
    {
        qint64 bought = 0;
        qint64 rewarded = 0;
        for (const Line &line : lines) {
            if (!line.live)
                continue;
            (line.reward ? rewarded : bought) += line.thousandths();
        }
        return bought >= (rewarded + 1000) * PromotionN;
    }

    qint64 pouredFromKeg() const
    {
        qint64 sum = spilled;
        for (const Line &line : lines)
            if (line.live && line.poured)
                sum += line.thousandths();
        return sum;
    }

    qint64 spilled = 0; // millilitres
    // The sum staff typed as the receipt rule, while it stands.
    std::optional<int> typedSum() const
    {
        if (receiptRule && !receiptRule->percent && !receiptRule->catalogue)
            return receiptRule->value;
        return std::nullopt;
    }

    qint64 receiptShare(const QString &legalEntity) const
    {
        qint64 sum = 0;
        for (const Line &line : lines)
            if (line.live && line.legalEntity == legalEntity)
                sum += line.receipt;
        return sum;
    }
};

} // namespace

// Random sequences of the line and discount flows, each checked against an
// oracle of its own: every expected amount comes from the catalogue prices,
// the quantities and the typed values sent, with the one rounding the rules
// give (a percent rounded half up on its first decimal, a fixed receipt sum
// shared in proportion as the exact quotient, truncated, each settled a minor
// unit at a time from the oldest line), all in exact integers; nothing is
// read back from the stored amounts. The steps add and remove lines, rewards
// of the n-plus-one promotion (each costing one unit, passed over by every
// receipt rule) and draft drinks poured from the keg, spill from the keg, set
// and undo item and receipt discounts, typed or the client's. After every
// step every line's discounts and total, every receipt's discount, the
// order's rule (its sum being what the receipts took), the sum typed and the
// keg's used volume are what the oracle says, and every line's amount (price
// times quantity sent) is its total plus its item discount plus its receipt
// share; a refused step writes nothing; an undo right after its apply brings
// back every total as it was.
//
// KV_ORACLE_RUNS sets the number of random runs (a few by default),
// KV_ORACLE_STEPS their length (40), KV_ORACLE_SEED the first seed (1);
// KV_ORACLE_TRACE prints every step. A long run (KV_ORACLE_RUNS=1000) needs
// QTEST_FUNCTION_TIMEOUT (in ms) to match.
class TestMoneyOracle : public QObject
{
    Q_OBJECT
private:
    // Seeds that once failed, run every time, each with the steps it failed
    // with. Without rewards, kegs and the client: an undo refused as "Скидка
    // отсутствует" while a rule stood (3, 4, 16), a rule lost when a line went
    // (18), a percent set while the lines could take nothing not kept (21).
    static QList<quint32> fixedSeeds() { return {3, 4, 16, 18, 21}; }
    // With them (none has failed since they were added: 1,002 runs of 40
    // steps from seed 1 passed):
    static QList<quint32> fixedExtendedSeeds() { return {}; }

    std::unique_ptr<MoneyPoint> m_point;
    Oracle m_oracle;
    QString m_failure;
    QString m_lastStep;

    void fail(const QString &what)
    {
        if (m_failure.isEmpty())
            m_failure = m_lastStep + ": " + what;
    }

    FlowBench::Outcome send(const QString &flow, const QJsonObject &args)
    {
        m_lastStep = flow + " " + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        const FlowBench::Outcome outcome = m_point->run(flow, args);
        if (qEnvironmentVariableIsSet("KV_ORACLE_TRACE"))
            qInfo("%s -> %s %s %s", qPrintable(m_lastStep), outcome.ok ? "ok" : "refused", qPrintable(outcome.message),
                  qPrintable(outcome.description));
        return outcome;
    }

    // The totals of every line, receipt and order as stored (for the undo check only).
    QMap<QString, qint64> storedTotals()
    {
        QMap<QString, qint64> totals;
        for (const char *sql : {"SELECT 'i/' || uuid || '=' || IFNULL(total, 0) FROM receipt_item "
                                "WHERE IFNULL(deleted_at, 0) = 0",
                                "SELECT 'r/' || uuid || '=' || IFNULL(discount_amount, 0) FROM receipt "
                                "WHERE IFNULL(deleted_at, 0) = 0"})
            for (const QVariant &row : m_point->bench().column(QString::fromLatin1(sql)))
                totals.insert(row.toString().section('=', 0, 0), row.toString().section('=', 1).toLongLong());
        return totals;
    }

    // The stored order against the oracle.
    void check()
    {
        for (const Line &line : std::as_const(m_oracle.lines)) {
            if (!line.live)
                continue;
            const QString values =
                m_point
                    ->scalar("SELECT IFNULL(discount_amount, 0) || '|' || IFNULL(discount_receipt, 0) || '|' || "
                             "IFNULL(total, 0) || '|' || IFNULL(deleted_at, 0) FROM receipt_item WHERE uuid = ?",
                             {line.uuid})
                    .toString();
            const QString expected =
                QStringLiteral("%1|%2|%3|0").arg(line.item).arg(line.receipt).arg(line.total());
            if (values != expected)
                fail(QStringLiteral("line %1 of %2 x %3: stored %4, expected %5 (discount|receipt share|total|deleted)")
                         .arg(line.uuid)
                         .arg(line.unitPrice)
                         .arg(line.quantity)
                         .arg(values, expected));
            // Every unit of the line's amount (the catalogue price times the
            // quantity sent) is its total, its item discount or its share.
            const QStringList parts = values.split('|');
            const qint64 kept = parts.at(0).toLongLong() + parts.at(1).toLongLong() + parts.at(2).toLongLong();
            if (kept != line.amount())
                fail(QStringLiteral("line %1 of %2 x %3: total, discount and share %4 make %5")
                         .arg(line.uuid)
                         .arg(line.unitPrice)
                         .arg(line.quantity)
                         .arg(values)
                         .arg(kept));
        }
        for (const char *legalEntity : {"le-1", "le-2"}) {
            const QVariant stored = m_point->scalar(
                "SELECT IFNULL(discount_amount, 0) FROM receipt WHERE legal_entity_uuid = ? AND IFNULL(deleted_at, 0) = 0",
                {QString::fromLatin1(legalEntity)});
            const qint64 expected = m_oracle.receiptShare(QString::fromLatin1(legalEntity));
            if (stored.isValid() ? stored.toLongLong() != expected : expected != 0)
                fail(QStringLiteral("receipt %1: discount %2, expected %3")
                         .arg(QLatin1String(legalEntity), stored.toString())
                         .arg(expected));
        }
        const QString rule =
            m_point->scalar("SELECT IFNULL(discount_base_percent, 0) || '|' || IFNULL(discount_base_sum, 0) FROM `order` "
                            "WHERE uuid = 'o-1'")
                .toString();
        // The order's sum is what its receipts took, as the back office reads
        // it; the sum typed rides beside it on the order's row.
        const Rule none;
        const Rule set = m_oracle.receiptRule.value_or(none);
        const bool sumRule = m_oracle.receiptRule && !set.percent;
        const QString expected =
            QStringLiteral("%1|%2").arg(set.percent ? set.value : 0).arg(sumRule ? m_oracle.taken() : 0);
        if (rule != expected)
            fail(QStringLiteral("order rule %1, expected %2 (percent|sum taken)").arg(rule, expected));
        const int typed =
            m_point->scalar("SELECT IFNULL(discount_typed_sum, 0) FROM `order` WHERE uuid = 'o-1'").toInt();
        const int typedSum = m_oracle.typedSum().value_or(0);
        if (typed != typedSum)
            fail(QStringLiteral("typed sum on the order %1, expected %2").arg(typed).arg(typedSum));
        const qint64 used = std::llround(
            m_point->scalar("SELECT IFNULL(used_quantity, 0) FROM keg WHERE uuid = 'k-1'").toDouble() * 1000);
        if (used != m_oracle.pouredFromKeg())
            fail(QStringLiteral("keg used %1 ml, expected %2 ml").arg(used).arg(m_oracle.pouredFromKeg()));
    }

    // A step the oracle expects refused: nothing is written.
    void refusedStep(const QString &flow, const QJsonObject &args)
    {
        const auto before = m_point->dump();
        const FlowBench::Outcome outcome = send(flow, args);
        if (outcome.ok)
            fail("taken, the oracle expected a refusal");
        else if (m_point->dump() != before)
            fail("refused (" + outcome.description + ") but wrote " + MoneyPoint::difference(before, m_point->dump()));
    }

    bool takenStep(const QString &flow, const QJsonObject &args)
    {
        const FlowBench::Outcome outcome = send(flow, args);
        if (!outcome.ok)
            fail("refused: " + outcome.message + " " + outcome.description);
        return outcome.ok;
    }

    // A new line of the position; a reward under the promotion, or a drink
    // poured from the keg, when the line says so.
    void addLine(const Position &position, double quantity, Line kind = {})
    {
        QJsonObject args{{"id", position.menuId}, {"qty", quantity}};
        if (kind.reward) {
            args.insert("have_reward", true);
            args.insert("discount_id", PromotionId);
        }
        if (kind.poured)
            args.insert("keg_uuid", "k-1");
        kind.menuId = position.menuId;
        kind.legalEntity = QString::fromLatin1(position.legalEntity);
        kind.unitPrice = position.price;
        kind.quantity = quantity;
        const bool refused = (kind.reward && !m_oracle.rewardDue())
                             || (kind.poured && m_oracle.pouredFromKeg() + kind.thousandths() > KegVolume);
        if (refused) {
            refusedStep("create_receipt_item", args);
            return;
        }
        if (!takenStep("create_receipt_item", args))
            return;
        kind.uuid = m_point->lastLine();
        kind.createdAt = m_point->scalar("SELECT created_at FROM receipt_item WHERE uuid = ?", {kind.uuid}).toLongLong();
        if (kind.reward) {
            kind.item = kind.amount() - std::min(RewardPrice, kind.amount());
            kind.itemBase = 10000;
        }
        m_oracle.lines << kind;
        m_oracle.spreadPositionRule(position.menuId);
        m_oracle.spreadReceiptRule();
    }

    void addReward(const Position &position)
    {
        Line reward;
        reward.reward = true;
        addLine(position, 1, reward);
    }

    void pour(double litres)
    {
        Line drink;
        drink.poured = true;
        addLine({DraftId, DraftPrice, "le-1"}, litres, drink);
    }

    void spill(double litres)
    {
        const qint64 millilitres = std::llround(litres * 1000);
        const QJsonObject args{{"keg_uuid", "k-1"}, {"quantity", litres}};
        if (m_oracle.pouredFromKeg() + millilitres > KegVolume) {
            refusedStep("spill_keg_flow", args);
            return;
        }
        if (takenStep("spill_keg_flow", args))
            m_oracle.spilled += millilitres;
    }

    // The client c-1 pinned to the order brings the client's discount as the
    // order's receipt rule, in place of any other.
    void pinClient()
    {
        if (!takenStep("change_parameters_order_flow", {{"order_uuid", "o-1"}, {"client_uuid", "c-1"}}))
            return;
        m_oracle.receiptRule = Rule{true, ClientPercent, true};
        m_oracle.spreadReceiptRule();
    }

    void removeLine(qsizetype i)
    {
        Line &line = m_oracle.lines[i];
        if (!takenStep("down_receipt_item_qty", {{"uuids_array", QJsonArray{line.uuid}}, {"qty", 0}, {"reason_uuid", "why"}}))
            return;
        line.live = false;
        m_oracle.spreadPositionRule(line.menuId);
        m_oracle.spreadReceiptRule();
    }

    void itemPercent(qsizetype i, double percent)
    {
        if (!takenStep("change_free_discount_receipt_item",
                       {{"type", "percent"}, {"value", percent}, {"uuids_array", QJsonArray{m_oracle.lines.at(i).uuid}}}))
            return;
        m_oracle.spread({i}, false, {true, int(std::lround(percent * 100))});
        m_oracle.spreadReceiptRule();
    }

    void undoItem(qsizetype i)
    {
        Line &line = m_oracle.lines[i];
        const QJsonObject args{{"uuids_array", QJsonArray{line.uuid}}};
        if (line.item == 0) {
            refusedStep("undo_discount_item", args);
            return;
        }
        if (!takenStep("undo_discount_item", args))
            return;
        line.item = 0;
        line.itemBase = 0;
        m_oracle.spreadReceiptRule();
    }

    void receiptRule(const Rule &rule, double typed)
    {
        if (!takenStep("change_free_discount_receipt", {{"type", rule.percent ? "percent" : "sum"}, {"value", typed}}))
            return;
        m_oracle.receiptRule = rule;
        m_oracle.spreadReceiptRule();
    }

    void undoReceipt()
    {
        if (!m_oracle.receiptRule) {
            refusedStep("undo_discount_receipt", {});
            return;
        }
        if (!takenStep("undo_discount_receipt", {}))
            return;
        m_oracle.receiptRule.reset();
        for (Line &line : m_oracle.lines)
            line.receipt = 0;
    }

    // The steps that only the extended sequences take: rewards, the keg's
    // pours and spills, the client's discount.
    void extendedStep(QRandomGenerator &random, int choice)
    {
        const double pours[] = {0.25, 0.5, 1, 2.5};
        const double spills[] = {0.5, 5};
        if (choice < 112)
            addReward(Positions[random.bounded(3)]);
        else if (choice < 122)
            pour(pours[random.bounded(4)]);
        else if (choice < 126)
            spill(spills[random.bounded(2)]);
        else
            pinClient();
    }

    // One step; `extended` adds rewards, kegs and the client's discount to the
    // steps of the first sequences (whose seeds, kept, draw as they always did).
    void randomStep(QRandomGenerator &random, bool extended)
    {
        const QList<qsizetype> live = m_oracle.liveLines();
        const double quantities[] = {1, 1, 2, 0.5, 1.5};
        const double percents[] = {5, 10, 12.5, 15, 33, 50, 100};
        const int sums[] = {1, 10, 150, 1000, 5000};
        const int choice = random.bounded(extended ? 130 : 100);
        if (choice >= 100) {
            extendedStep(random, choice);
            return;
        }
        // The item discount steps are about bought lines: a reward keeps its promotion's rule.
        const QList<qsizetype> paid = m_oracle.paidLines();
        if (choice < 30 || live.isEmpty() || (choice >= 40 && choice < 63 && paid.isEmpty())) {
            addLine(Positions[random.bounded(3)], quantities[random.bounded(5)]);
            return;
        }
        const QList<qsizetype> &pool = choice >= 40 && choice < 63 ? paid : live;
        const qsizetype line = pool.at(random.bounded(int(pool.size())));
        if (choice < 40) {
            removeLine(line);
        } else if (choice < 55) {
            itemPercent(line, percents[random.bounded(7)]);
        } else if (choice < 63) {
            undoItem(line);
        } else if (choice < 85) {
            const bool percent = random.bounded(2);
            const double typed = percent ? percents[random.bounded(7)] : sums[random.bounded(5)];
            const Rule rule{percent, percent ? int(std::lround(typed * 100)) : int(typed)};
            if (random.bounded(3) == 0 && !m_oracle.receiptRule) {
                // Applied and undone at once: every total comes back.
                const auto before = storedTotals();
                receiptRule(rule, typed);
                check();
                undoReceipt();
                if (storedTotals() != before)
                    fail("an undo right after its apply left other totals than before it");
                return;
            }
            receiptRule(rule, typed);
        } else {
            undoReceipt();
        }
    }

    QString runSequence(quint32 seed, int steps, bool extended)
    {
        m_point = std::make_unique<MoneyPoint>();
        m_oracle = {};
        m_failure.clear();
        QRandomGenerator random(seed);
        for (int i = 0; i < steps && m_failure.isEmpty(); ++i) {
            randomStep(random, extended);
            if (m_failure.isEmpty())
                check();
        }
        m_point.reset();
        return m_failure;
    }

private Q_SLOTS:
    void fixedSequences_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("extended");
        for (quint32 seed : fixedSeeds())
            QTest::newRow(qPrintable(QStringLiteral("plain %1").arg(seed))) << seed << false;
        for (quint32 seed : fixedExtendedSeeds())
            QTest::newRow(qPrintable(QStringLiteral("extended %1").arg(seed))) << seed << true;
    }
    void fixedSequences()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, extended);
        const QString failure = runSequence(seed, SeededRuns::envNumber("KV_ORACLE_STEPS", 40), extended);
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(failure)));
    }

    void randomSequences()
    {
        using SeededRuns::envNumber;
        const QStringList failures =
            SeededRuns::run("oracle", envNumber("KV_ORACLE_RUNS", 4), envNumber("KV_ORACLE_STEPS", 40),
                            quint32(envNumber("KV_ORACLE_SEED", 1)),
                            [this](quint32 seed, int steps) { return runSequence(seed, steps, true); });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }
};

KV_TEST_MAIN(TestMoneyOracle)
#include "tst_moneyoracle.moc"
