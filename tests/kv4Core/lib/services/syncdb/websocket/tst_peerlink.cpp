// A link whose socket its owner has already let go says nothing more: its own
// handshake time running out after that is no rejection with no socket.

#include "services/syncdb/websocket/peerlink.h"
#include "testcaseregistry.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

class TestPeerLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aLinkWhoseSocketIsGoneRejectsNothing()
    {
        auto *socket = new QWebSocket;
        QPointer<PeerLink> link = new PeerLink(socket, false, PeerLink::Local{QStringLiteral("pk-T1"), false, {}, 1024}, 0);
        QSignalSpy rejected(link.data(), &PeerLink::rejected);
        // The owner lets the socket go before the link's own handshake time
        // has run out: both are due in the same turn of the event loop.
        delete socket;
        QTRY_VERIFY(link.isNull());
        QCOMPARE(rejected.size(), 0);
    }

    void aLinkStillHoldingItsSocketIsRejectedInTime()
    {
        auto *socket = new QWebSocket;
        auto *link = new PeerLink(socket, false, PeerLink::Local{QStringLiteral("pk-T1"), false, {}, 1024}, 0);
        QSignalSpy rejected(link, &PeerLink::rejected);
        QTRY_COMPARE(rejected.size(), 1);
        QCOMPARE(rejected.first().at(1).toString(), QStringLiteral("handshake-timeout"));
        QCOMPARE(link->socket(), socket);
        delete link;
    }
};

KV_TEST_MAIN(TestPeerLink)
#include "tst_peerlink.moc"
