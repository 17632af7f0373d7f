#include "testappcore.h"

#include "appcore/appcore.h"

TestAppCore::TestAppCore(const QList<ConfigTable::Row> &rows)
{
    ConfigTable::prepareFile(path(), rows);
    m_core = std::make_unique<AppCore>(path(), createMigrations(), createCumulativeMigration());
}

TestAppCore::~TestAppCore()
{
    m_core.reset();
}

AppCore &TestAppCore::core()
{
    return *m_core;
}

AppEnv &TestAppCore::env()
{
    return *m_core->appEnv();
}
