#pragma once

#include "backofficefixture.h"
#include "testappcore.h"

#include <QSqlDatabase>
#include <QVariant>
#include <QVariantList>

#include <memory>

// A whole terminal core over a fresh point database, given the terminal's
// identity and pointed at a back-office emulator of its own on 127.0.0.1,
// acting as terminal `terminal` of the emulator's tenant.
class EmulatedTerminal
{
public:
    explicit EmulatedTerminal(const QString &terminal = QString::fromLatin1(BackOfficeFixture::Terminal),
                              const QList<ConfigTable::Row> &config = {});
    ~EmulatedTerminal();

    AppCore &core() { return m_app.core(); }
    AppEnv &env() { return m_app.env(); }
    BackOfficeEmulator &emulator() { return m_office->emulator(); }
    QSqlDatabase db();

    // Runs the flow registered under `name` and gives its result list as plain values.
    QVariantList run(const QString &name, const QJsonObject &args = {});
    // The first column of the first row; invalid when there is none.
    QVariant scalar(const QString &sql);
    // Runs one statement with its values bound; fails the test when it fails.
    void exec(const QString &sql, const QVariantList &binds = {});
    // The tenant's staff stored as the first synchronisation stores them, and the user list loaded.
    void loadStaff();
    // The back office goes out of reach: every later request fails to connect.
    void cutOff();

private:
    std::unique_ptr<BackOfficeFixture> m_office;
    TestAppCore m_app;
};
