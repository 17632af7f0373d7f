/*
 * Sets up one terminal inside the test process, in the order its parts need: migrated database,
 * identity and short name, environment, then the query service on top of it.
 */
#include "peerterminal.h"

#include "appcore/appenv.h"
#include "logic/logicservice.h"
#include "terminalidentity.h"
#include "testdatabase.h"

PeerTerminal::PeerTerminal(const QString &terminalId, const QString &shortName) : m_db(std::make_unique<TestDatabase>())
{
    m_db->migrate();
    applyTerminalIdentity();
    QCoreApplication::instance()->setProperty("SHORT_APP_NAME", shortName);
    m_env = std::make_unique<AppEnv>();
    m_env->uuid.set(terminalId);
    m_logic = std::make_unique<LogicService>(m_env.get());
}

PeerTerminal::~PeerTerminal()
{
    // The property belongs to the whole application, so it is put back to the default for later
    // tests.
    QCoreApplication::instance()->setProperty("SHORT_APP_NAME", QStringLiteral("pk"));
}

void PeerTerminal::pointAt(const QString &host, int port)
{
    // Starts from a default configuration, so `set` replaces the other fields too.
    WaiterConfig config;
    config.host_ip = host;
    config.port = port;
    m_env->waiterConfig.set(config);
}
