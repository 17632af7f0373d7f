/*
 * Checks which payment objects count as marked goods and when a scanned code has to be scanned
 * again. Before each test a fresh bench gets three payment objects; the test then sets the kind of
 * point and asks the service about one object id. One expected verdict serves two questions, since
 * a code without a serial needs another scan exactly when the goods are marked.
 */
#include "appcore/appenv.h"
#include "entities/menu.h"
#include "flowbench.h"
#include "services/devices/codecheckservice.h"
#include "services/env/markcode.h"
#include "testcaseregistry.h"

#include <QTest>

// Marked goods are told by the payment object's system code (31 and 33), never
// at a point that sells as a restaurant; a code without a serial must then be
// scanned again in full.
class TestCodeCheckService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // Changes one field of the current configuration and sets the whole back, so the bench's other
    // settings stay as they were.
    void setHoreca(bool horeca)
    {
        PointConfig config = m_bench->env().pointConfig.get();
        config.is_horeca = horeca;
        m_bench->env().pointConfig.set(config);
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        m_bench->exec("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, 1, 'товар'), "
                      "(31, 31, 'маркированный'), (33, 33, 'маркированный без кода')");
        m_bench->env().kktPaymentObjectModel.update();
        // Waits for the last inserted object to appear in the model, so that no test asks about
        // objects that are not loaded yet.
        QTRY_COMPARE(m_bench->env().kktPaymentObjectModel.kktPaymentObjectById(33).system_code, 33);
    }
    void cleanup() { m_bench.reset(); }

    void markedGoods_data()
    {
        QTest::addColumn<int>("paymentObject");
        QTest::addColumn<bool>("horeca");
        QTest::addColumn<bool>("marked");
        QTest::newRow("31") << 31 << false << true;
        QTest::newRow("33") << 33 << false << true;
        QTest::newRow("other code") << 1 << false << false;
        // init() inserts no object 99: an id that cannot be found reads as unmarked.
        QTest::newRow("unknown object") << 99 << false << false;
        QTest::newRow("31 at a restaurant") << 31 << true << false;
    }
    void markedGoods()
    {
        QFETCH(int, paymentObject);
        QFETCH(bool, horeca);
        QFETCH(bool, marked);
        setHoreca(horeca);
        const CodeCheckService service(&m_bench->env());
        QCOMPARE(service.isMarkedGoods(paymentObject), marked);
        Menu menu;
        menu.kkt_payment_object_id = paymentObject;
        const QByteArray gtin("04601234567890");
        QCOMPARE(service.needsMarkCodeScan(menu, MarkCode("01" + gtin)), marked);
        // With a serial after the 21 prefix no row asks for another scan, marked or not.
        QCOMPARE(service.needsMarkCodeScan(menu, MarkCode("01" + gtin + "21SERIAL")), false);
    }

    void noEnvironmentMarksNothing() { QVERIFY(!CodeCheckService(nullptr).isMarkedGoods(31)); }
};

KV_TEST_GUILESS_MAIN(TestCodeCheckService)
#include "tst_codecheckservice.moc"
