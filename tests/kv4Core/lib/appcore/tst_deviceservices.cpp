#include "services/devices/deviceservice.h"
#include "services/devices/kktservice.h"
#include "services/devices/printservice.h"
#include "testdatabase.h"

#include <QTest>

class TestDeviceServices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The device test service is handed SQL but never runs it.
    void sqlIsNeverRun()
    {
        TestDatabase db;
        db.migrate();
        DeviceService service;
        const QFuture<void> done = service.executeSqlQuery(QStringLiteral("DROP TABLE migrations"));
        QVERIFY(done.isFinished());
        QVERIFY(db.scalar(QStringLiteral("SELECT COUNT(*) FROM migrations")).isValid());
    }

    void emptyServicesAnswerAtOnce()
    {
        Printing::PrintService print;
        bool continued = false;
        print.printAcquiringSlip(QStringLiteral("slip")).then([&] { continued = true; });
        QVERIFY(continued);
        print.onTasksAssigned({PrinterTask()});
        Kkt::Service kkt;
        kkt.onTasksAssigned({KktTask()});
        kkt.stop();
        kkt.run();
        kkt.stop();
    }
};

QTEST_GUILESS_MAIN(TestDeviceServices)
#include "tst_deviceservices.moc"
