#include "backofficefixture.h"

#include "services/kvapi/kvapi.h"

#include <QNetworkProxy>
#include <QTest>

BackOfficeFixture::BackOfficeFixture(EmulatorTenant tenant) : m_emulator(std::move(tenant))
{
    if (!m_emulator.listen())
        QTest::qFail(qPrintable(m_emulator.errorString()), __FILE__, __LINE__);
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_emulator.port()));
}

BackOfficeFixture::~BackOfficeFixture()
{
    // Any stray request after this point fails instead of leaving the machine.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
}

std::unique_ptr<KVAPI> BackOfficeFixture::newClient() const
{
    auto api = std::make_unique<KVAPI>();
    api->setHttps(false);
    api->setHost(m_emulator.apiHost());
    api->setVersion(QStringLiteral("1.0.3"), QStringLiteral("109"));
    api->setAppNames(QStringLiteral("pk"), QStringLiteral("package"));
    return api;
}
