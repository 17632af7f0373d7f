#pragma once

#include "configtable.h"

#include <QTemporaryDir>

#include <memory>

class AppCore;
class AppEnv;

// A whole core over a fresh point database in a temporary folder, its `config`
// table filled with the given rows before the core starts.
class TestAppCore
{
public:
    explicit TestAppCore(const QList<ConfigTable::Row> &rows = {});
    ~TestAppCore();

    AppCore &core();
    AppEnv &env();
    QString path() const { return m_dir.filePath(QStringLiteral("point.db")); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppCore> m_core;
};
