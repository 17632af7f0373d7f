// The receipt discount staff typed is one state of the point: two terminal
// programs (tests/peerterminal) over their own databases type, undo and set
// receipt rules on the back-office emulator's order 17 (lines of 42000 and
// 2 x 11000) and add lines of position 2 (11000); each terminal spreads the
// rule the other left, and the back office holds the same order.

#include "backofficefixture.h"
#include "peernetwork.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString Order = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");

using Terminal = PeerNetwork::Terminal;

// The order's receipt rule and money as one text: the percent, the sum its
// receipts took, the typed sum, the discount its live receipts hold and the
// total of its live lines.
QString moneyOf(Terminal &terminal)
{
    return terminal
        .command(QStringLiteral("sql SELECT IFNULL(o.discount_base_percent, 0) || '|' || IFNULL(o.discount_base_sum, 0) || '|' "
                       "|| IFNULL(o.discount_typed_sum, 0) || '|' || (SELECT IFNULL(SUM(r.discount_amount), 0) "
                       "FROM receipt r WHERE r.order_uuid = o.uuid AND r.deleted_at IS NULL) || '|' || "
                       "(SELECT IFNULL(SUM(i.total), 0) FROM receipt_item i JOIN receipt r ON r.uuid = i.receipt_uuid "
                       "WHERE r.order_uuid = o.uuid AND i.deleted_at IS NULL AND r.deleted_at IS NULL) "
                       "FROM `order` o WHERE o.uuid = '%1'")
                     .arg(Order))
        .remove(QRegularExpression(QStringLiteral("^value ")));
}

QString flow(const QString &name, const QString &args)
{
    return QStringLiteral("flow %1 %2").arg(name, args);
}

// Holds once `terminal` shows `expected` as the order's money.
bool shows(Terminal &terminal, const QString &expected, int ms = 15000)
{
    return PeerNetwork::waitUntil([&] { return moneyOf(terminal) == expected; }, ms);
}
} // namespace

class TestReceiptRulePeers : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BackOfficeFixture> m_office;
    std::unique_ptr<PeerNetwork> m_network;
    Terminal *m_t1 = nullptr;
    Terminal *m_t2 = nullptr;

    void addLine(Terminal &terminal)
    {
        QCOMPARE(terminal.command(flow("create_receipt_item", "{\"id\": 2, \"qty\": 1}")), "ok");
    }

private Q_SLOTS:
    void init()
    {
        m_office = std::make_unique<BackOfficeFixture>();
        m_network = std::make_unique<PeerNetwork>(m_office->port());
        m_t1 = &m_network->start(QStringLiteral("T1"), 1);
        m_t2 = &m_network->start(QStringLiteral("T2"), 2);
        QVERIFY(PeerNetwork::waitUntil(
            [&] { return m_t1->command("peers") == "peers 1" && m_t2->command("peers") == "peers 1"; }, 20000));
        // The emulator's order is paid and its receipt of a type the receipt
        // rules leave alone: both terminals take them as an unpaid order with
        // a full receipt, outside any journal.
        for (Terminal *terminal : {m_t1, m_t2}) {
            QCOMPARE(terminal->command("sql UPDATE `order` SET is_paid = 0"), "ok");
            QCOMPARE(terminal->command("sql UPDATE receipt SET is_paid = 0, type = 'full'"), "ok");
            QCOMPARE(terminal->command("user 5"), "ok");
            QCOMPARE(terminal->command(flow("select_order", QStringLiteral("{\"uuid\": \"%1\"}").arg(Order))), "ok");
        }
    }
    void cleanup()
    {
        m_network.reset();
        m_office.reset();
    }

    // T1 types 100000 (the lines take their 64000); T2 undoes it and types
    // 70000; T1 adds a line of 11000: both show the receipts taking 70000 of
    // the 75000, never the 75000 the first sum would take.
    void anUndoneSumStaysUndone()
    {
        QCOMPARE(m_t1->command(flow("change_free_discount_receipt", "{\"type\": \"sum\", \"value\": 100000}")), "ok");
        QVERIFY(shows(*m_t2, "0|64000|100000|64000|0"));
        QCOMPARE(m_t2->command(flow("undo_discount_receipt", "{}")), "ok");
        QCOMPARE(m_t2->command(flow("change_free_discount_receipt", "{\"type\": \"sum\", \"value\": 70000}")), "ok");
        QVERIFY(shows(*m_t1, "0|64000|70000|64000|0"));
        addLine(*m_t1);
        QCOMPARE(moneyOf(*m_t1), "0|70000|70000|70000|5000");
        QVERIFY2(shows(*m_t2, "0|70000|70000|70000|5000"), qPrintable(moneyOf(*m_t2)));
    }

    // T1 clears the order and types 5000, which no line takes yet; T2 sets
    // 10 % and undoes it; each adds a line of 11000: both show 22000 and no
    // discount at all.
    void aSumOverNothingUndoneElsewhereStaysUndone()
    {
        QCOMPARE(m_t1->command(flow("clear_order", QStringLiteral("{\"uuid\": \"%1\"}").arg(Order))), "ok");
        QCOMPARE(m_t1->command(flow("change_free_discount_receipt", "{\"type\": \"sum\", \"value\": 5000}")), "ok");
        QVERIFY2(shows(*m_t2, "0|0|5000|0|0"), qPrintable(moneyOf(*m_t2)));
        QCOMPARE(m_t2->command(flow("change_free_discount_receipt", "{\"type\": \"percent\", \"value\": 10}")), "ok");
        QCOMPARE(m_t2->command(flow("undo_discount_receipt", "{}")), "ok");
        // T2's two changes and T1's sum share one second: each of T2's is
        // still a later version than the one it replaced.
        QVERIFY2(shows(*m_t1, "0|0|0|0|0"), qPrintable(moneyOf(*m_t1)));
        addLine(*m_t1);
        QVERIFY2(shows(*m_t2, "0|0|0|0|11000"), qPrintable(moneyOf(*m_t2)));
        addLine(*m_t2);
        QVERIFY2(shows(*m_t1, "0|0|0|0|22000"), qPrintable(moneyOf(*m_t1)));
        QCOMPARE(moneyOf(*m_t2), "0|0|0|0|22000");
    }

    // T1 sets 10 % while T2 types 5000, in the same second: the two agree
    // within 15 s on one of the rules, whole, and so does the back office.
    void rulesOfTheSameSecondAgree()
    {
        // Both runs start at the top of a second, so that they share it.
        QVERIFY(PeerNetwork::waitUntil([] { return QDateTime::currentMSecsSinceEpoch() % 1000 < 100; }, 2000));
        QCOMPARE(m_t1->command(flow("change_free_discount_receipt", "{\"type\": \"percent\", \"value\": 10}")), "ok");
        QCOMPARE(m_t2->command(flow("change_free_discount_receipt", "{\"type\": \"sum\", \"value\": 5000}")), "ok");
        const QStringList either{QStringLiteral("1000|0|0|6400|57600"), QStringLiteral("0|5000|5000|5000|59000")};
        QVERIFY2(PeerNetwork::waitUntil(
                     [&] {
                         const QString first = moneyOf(*m_t1);
                         return first == moneyOf(*m_t2) && either.contains(first);
                     },
                     15000),
                 qPrintable(moneyOf(*m_t1) + " / " + moneyOf(*m_t2)));
        const QString agreed = moneyOf(*m_t1);
        QCOMPARE(m_t1->command("backsync"), "ok");
        QCOMPARE(m_t2->command("backsync"), "ok");
        QJsonObject stored;
        for (const QJsonObject &row : m_office->emulator().tenant().rows(QStringLiteral("order")))
            if (row.value(QLatin1String("uuid")).toString() == Order)
                stored = row;
        const QString office = QStringLiteral("%1|%2|%3")
                                   .arg(stored.value(QLatin1String("discount_base_percent")).toInt())
                                   .arg(stored.value(QLatin1String("discount_base_sum")).toInt())
                                   .arg(stored.value(QLatin1String("discount_typed_sum")).toInt());
        QCOMPARE(office, agreed.section(QLatin1Char('|'), 0, 2));
    }
};

KV_TEST_GUILESS_MAIN(TestReceiptRulePeers)
#include "tst_receiptrulepeers.moc"
