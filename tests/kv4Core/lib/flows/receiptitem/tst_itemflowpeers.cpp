// Receipt-line and discount runs on one terminal program (tests/peerterminal)
// as its peer, another program over its own database, sees them: a committed
// run reaches the peer, a run that fails after it journalled a row reaches it
// never. Both terminals start from the back-office emulator's order 17 with
// its lines 7001 and 7002.

#include "backofficefixture.h"
#include "peernetwork.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {
const QString Order = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");
const QString Receipt = QStringLiteral("8e2d3c4b-0000-4000-8000-000000006001");
const QString Line1 = QStringLiteral("9f3e4d5c-0000-4000-8000-000000007001");
const QString Line2 = QStringLiteral("9f3e4d5c-0000-4000-8000-000000007002");

using Terminal = PeerNetwork::Terminal;

QString comment(const QStringList &lines, const QString &text)
{
    return QStringLiteral("flow change_receipt_item_comment {\"uuids_array\": [\"%1\"], \"comment\": \"%2\"}")
        .arg(lines.join(QLatin1String("\", \"")), text);
}

QString commentOf(Terminal &terminal, const QString &line)
{
    return terminal.command(QStringLiteral("sql SELECT comment FROM receipt_item WHERE uuid = '%1'").arg(line));
}

QString discountOf(Terminal &terminal)
{
    return terminal.command(
        QStringLiteral("sql SELECT discount_base_percent FROM receipt WHERE uuid = '%1'").arg(Receipt));
}

// Holds once `terminal` answers `query` with `expected`.
bool reaches(Terminal &terminal, const std::function<QString(Terminal &)> &query, const QString &expected)
{
    return PeerNetwork::waitUntil([&] { return query(terminal) == expected; }, 10000);
}
} // namespace

class TestItemFlowPeers : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BackOfficeFixture> m_office;
    std::unique_ptr<PeerNetwork> m_network;
    Terminal *m_a = nullptr;
    Terminal *m_b = nullptr;

private Q_SLOTS:
    void init()
    {
        m_office = std::make_unique<BackOfficeFixture>();
        m_network = std::make_unique<PeerNetwork>(m_office->port());
        m_a = &m_network->start(QStringLiteral("T1"), 1);
        m_b = &m_network->start(QStringLiteral("T2"), 2);
        QVERIFY(PeerNetwork::waitUntil(
            [&] { return m_a->command("peers") == "peers 1" && m_b->command("peers") == "peers 1"; }, 20000));
        // The emulator's order is paid, which nothing may change, and its
        // receipt is of a type the discounts leave alone: both terminals take
        // them as an unpaid order with a full receipt, outside any journal.
        for (Terminal *terminal : {m_a, m_b}) {
            QCOMPARE(terminal->command("sql UPDATE `order` SET is_paid = 0"), "ok");
            QCOMPARE(terminal->command("sql UPDATE receipt SET is_paid = 0, type = 'full'"), "ok");
        }
        QCOMPARE(m_a->command(QStringLiteral("flow select_order {\"uuid\": \"%1\"}").arg(Order)), "ok");
    }
    void cleanup()
    {
        m_network.reset();
        m_office.reset();
    }

    // A comment run on one terminal reaches the other once committed. A run
    // over two lines whose second journal row is refused has by then written
    // and journalled the first: it is rolled back on its own terminal and the
    // peer never sees that first line change, even after a later run has
    // arrived behind it.
    void receiptItemRuns()
    {
        QCOMPARE(commentOf(*m_b, Line1), "value");
        QCOMPARE(m_a->command(comment({Line1}, "first")), "ok");
        QVERIFY(reaches(*m_b, [](Terminal &t) { return commentOf(t, Line1); }, "value first"));

        QCOMPARE(m_a->command("sql CREATE TRIGGER refuse_second_line BEFORE INSERT ON sync "
                              "WHEN NEW.body LIKE '%late-failure%' "
                              "AND EXISTS (SELECT 1 FROM sync WHERE body LIKE '%late-failure%') "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                 "ok");
        const QString failed = m_a->command(comment({Line1, Line2}, "late-failure"));
        QVERIFY2(failed.startsWith("error ") && failed.contains("refused"), qPrintable(failed));
        QCOMPARE(commentOf(*m_a, Line1), "value first");
        QCOMPARE(m_a->command("sql SELECT COUNT(*) FROM sync WHERE body LIKE '%late-failure%'"), "value 0");

        // A later run on the second line is the marker: once it arrived, the
        // failed one would have too.
        QCOMPARE(m_a->command("sql DROP TRIGGER refuse_second_line"), "ok");
        QCOMPARE(m_a->command(comment({Line2}, "after")), "ok");
        QVERIFY(reaches(*m_b, [](Terminal &t) { return commentOf(t, Line2); }, "value after"));
        QCOMPARE(commentOf(*m_b, Line1), "value first");
    }

    // The same for a discount over the whole receipt: the committed percent
    // reaches the peer; a run whose order write is refused once its receipt
    // row with the new percent is journalled (the trigger fires only then)
    // leaves the peer at the committed one.
    void discountRuns()
    {
        QCOMPARE(m_a->command("user 5"), "ok");
        QCOMPARE(m_a->command("flow change_free_discount_receipt {\"type\": \"percent\", \"value\": 10}"), "ok");
        QVERIFY(reaches(*m_b, discountOf, "value 1000"));

        QCOMPARE(m_a->command("sql CREATE TRIGGER refuse_order BEFORE INSERT ON `order` "
                              "WHEN EXISTS (SELECT 1 FROM sync WHERE body LIKE '%\"discount_base_percent\":2000%') "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                 "ok");
        const QString failed = m_a->command("flow change_free_discount_receipt {\"type\": \"percent\", \"value\": 20}");
        QVERIFY2(failed.startsWith("error ") && failed.contains("refused"), qPrintable(failed));
        QCOMPARE(discountOf(*m_a), "value 1000");
        QCOMPARE(m_a->command("sql SELECT COUNT(*) FROM sync WHERE body LIKE '%\"discount_base_percent\":2000%'"),
                 "value 0");

        QCOMPARE(m_a->command("sql DROP TRIGGER refuse_order"), "ok");
        QCOMPARE(m_a->command(comment({Line2}, "after")), "ok");
        QVERIFY(reaches(*m_b, [](Terminal &t) { return commentOf(t, Line2); }, "value after"));
        QCOMPARE(discountOf(*m_b), "value 1000");
    }
};

KV_TEST_GUILESS_MAIN(TestItemFlowPeers)
#include "tst_itemflowpeers.moc"
