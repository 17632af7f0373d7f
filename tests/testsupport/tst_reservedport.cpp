// A port reserved for a server a test starts later is one nobody else's socket
// takes meanwhile: outside the range the kernel hands out on its own, free
// when reserved, and never the number of another reservation held.

#include "reservedport.h"
#include "testcaseregistry.h"

#include <QFile>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

class TestReservedPort : public QObject
{
    Q_OBJECT

private slots:
    void aReservedPortIsOutsideTheKernelsRangeAndFree()
    {
        QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        QVERIFY(range.open(QIODevice::ReadOnly));
        const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
        const ReservedPort reserved;
        QVERIFY(reserved.number() != 0);
        QVERIFY2(reserved.number() < bounds.value(0).toInt() || reserved.number() > bounds.value(1).toInt(),
                 qPrintable(QString::number(reserved.number())));
        QTcpServer tcp;
        QVERIFY(tcp.listen(QHostAddress::LocalHost, reserved.number()));
        QUdpSocket udp;
        QVERIFY(udp.bind(QHostAddress::AnyIPv4, reserved.number(), QAbstractSocket::DontShareAddress));
    }

    void reservationsHeldAtOnceNeverShareANumber()
    {
        std::vector<std::unique_ptr<ReservedPort>> held;
        QSet<quint16> numbers;
        for (int i = 0; i < 300; ++i) {
            held.push_back(std::make_unique<ReservedPort>());
            QVERIFY(held.back()->number() != 0);
            numbers.insert(held.back()->number());
        }
        QCOMPARE(numbers.size(), 300);
    }

    void aNumberHeldByAnotherSocketIsPassedOver()
    {
        // Every number of a reservation let go is open again; one of them,
        // held by a socket that shares it, is never handed out while it is held.
        QUdpSocket holder;
        quint16 held = 0;
        {
            const ReservedPort first;
            held = first.number();
            // Shared, as a beacon binds its port.
            QVERIFY(holder.bind(QHostAddress::AnyIPv4, held,
                                QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        }
        for (int i = 0; i < 300; ++i) {
            const ReservedPort another;
            QVERIFY(another.number() != held);
        }
    }
};

KV_TEST_GUILESS_MAIN(TestReservedPort)
#include "tst_reservedport.moc"
