#pragma once

#include <QString>

#include <memory>

class AppEnv;
class LogicService;
class TestDatabase;

// One terminal as the peer synchronisation's tests need it: a migrated point
// database, the environment with the terminal id set, and the query service.
class PeerTerminal
{
public:
    // The application's short name is set to `shortName` before the environment reads it.
    explicit PeerTerminal(const QString &terminalId, const QString &shortName = QStringLiteral("pk"));
    ~PeerTerminal();

    TestDatabase &db() { return *m_db; }
    AppEnv &env() { return *m_env; }
    LogicService *logic() { return m_logic.get(); }

    // Aims the waiter configuration at `host`:`port`, taken as they are.
    void pointAt(const QString &host, int port);

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<LogicService> m_logic;
};
