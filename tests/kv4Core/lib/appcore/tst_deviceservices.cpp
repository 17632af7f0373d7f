#include "services/devices/deviceservice.h"
#include "services/devices/kktservice.h"
#include "services/devices/printservice.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJSEngine>
#include <QTest>

// This edition drives no devices: its device services take what the peers and
// the screens hand them and act on none of it.
class TestDeviceServices : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    int count(const char *table) { return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
    }
    void cleanup() { m_db.reset(); }

    // The device test service is handed SQL but never runs it.
    void sqlIsNeverRun()
    {
        const int recorded = count("migrations");
        DeviceService service;
        const QFuture<void> done = service.executeSqlQuery(QStringLiteral("DROP TABLE migrations"));
        QVERIFY(done.isFinished());
        const QFuture<void> deleted = service.executeSqlQuery(QStringLiteral("DELETE FROM migrations"));
        QVERIFY(deleted.isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(count("migrations"), recorded);
    }

    // Tasks assigned by a peer are neither stored nor run, a slip is done at
    // once, and no script callback is ever called, now or later.
    void tasksAndCallbacksGoNowhere()
    {
        QJSEngine engine;
        engine.globalObject().setProperty(QStringLiteral("calls"), 0);
        const QJSValue callback = engine.evaluate(QStringLiteral("(function() { calls += 1; })"));
        PrinterTask printerTask;
        printerTask.uuid = QStringLiteral("pt-1");
        KktTask kktTask;
        kktTask.uuid = QStringLiteral("kt-1");

        Printing::PrintService print;
        Kkt::Service kkt;
        DeviceService device;
        for (IService *service : std::initializer_list<IService *>{&print, &kkt, &device})
            service->run();
        print.onTasksAssigned({printerTask});
        kkt.onTasksAssigned({kktTask});
        print.runAction(QStringLiteral("pt-1"), QStringLiteral("print"), callback);
        print.repeatTask(QStringLiteral("pt-1"), callback);
        print.repeatAllTasks(callback);
        device.launchTest(callback);
        QVERIFY(print.printAcquiringSlip(QStringLiteral("slip")).isFinished());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();

        QCOMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 0);
        QCOMPARE(count("printer_task"), 0);
        QCOMPARE(count("kkt_task"), 0);
        for (IService *service : std::initializer_list<IService *>{&print, &kkt, &device})
            service->stop();
    }
};

KV_TEST_GUILESS_MAIN(TestDeviceServices)
#include "tst_deviceservices.moc"
