/*
 * Runs the emulator for a test and steers Qt's network traffic to it through the application-wide
 * proxy. That proxy is one setting for the whole process, so two fixtures alive at once would
 * override each other. newClient() and signIn() share setUp(), which gives both clients the same
 * identity.
 */
#include "backofficefixture.h"

#include "futurewait.h"
#include "terminalidentity.h"
#include "services/kvapi/kvapi.h"

#include <QNetworkProxy>
#include <QTest>

std::unique_ptr<BackOfficeFixture> BackOfficeFixture::forTerminal()
{
    applyTerminalIdentity();
    return std::make_unique<BackOfficeFixture>();
}

BackOfficeFixture::BackOfficeFixture(EmulatorTenant tenant) : m_emulator(std::move(tenant))
{
    if (!m_emulator.listen())
        QTest::qFail(qPrintable(m_emulator.errorString()), __FILE__, __LINE__);
    // Has to follow listen(), since the free port is known only once the emulator is bound.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_emulator.port()));
}

BackOfficeFixture::~BackOfficeFixture()
{
    // Any stray request after this point fails instead of leaving the machine.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
}

namespace {

void setUp(KVAPI &api, const QString &host)
{
    api.setHttps(false);
    api.setHost(host);
    api.setVersion(QStringLiteral("1.0.3"), QStringLiteral("109"));
    api.setAppNames(QStringLiteral("pk"), QStringLiteral("package"));
}

} // namespace

std::unique_ptr<KVAPI> BackOfficeFixture::newClient() const
{
    auto api = std::make_unique<KVAPI>();
    setUp(*api, m_emulator.apiHost());
    return api;
}

void BackOfficeFixture::signIn(KVAPI &api) const
{
    setUp(api, m_emulator.apiHost());
    // failureText() keeps events running while it waits and returns "failed" for an AppException
    // without text, so an empty string means success.
    const QString failure = failureText(api.requestToken(QString::fromLatin1(Domain), QString::fromLatin1(Terminal)));
    if (!failure.isEmpty())
        QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
}
