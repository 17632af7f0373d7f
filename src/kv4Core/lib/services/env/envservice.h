#pragma once

#include "shared/contracts/iservice.h"

#include <QFuture>
#include <QJsonObject>
#include <QStringList>

#include <optional>

class AppEnv;

// Fills the environment from the `config` table and, on its first successful
// run, from the command line. Every later run reloads the table only. Also
// refreshes the current general shift and selected order from the database, and
// applies the service-menu settings.
class ENVService : public IService
{
    Q_OBJECT
public:
    explicit ENVService(AppEnv *env, QObject *parent = nullptr);

    // The arguments the first run applies (the application's by default).
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }

public Q_SLOTS:
    // Blocks until the journal has been recounted and the table applied. A
    // database failure is logged and shown; the start-up goes on.
    void run() override;
    // Refreshes still reading when the service stops are dropped: after a
    // reset they would bring back what the reset cleared.
    void stop() override { ++m_generation; }
    // "shift": the newest general shift; "order": the selected order, read again.
    // Returns at once; other tables are ignored. A refresh that ends after the
    // value changed meanwhile is dropped and read again, so an older read
    // never undoes a newer change. The future finishes, on this service's
    // thread, once what was read is held or dropped (a read started again
    // has a future of its own); at once when nothing is read.
    QFuture<void> updateEnvEntities(QString table);
    void applySecretMenuSettings(QJsonObject args);
    void resetLastUpdate();

private:
    void applyRow(const QString &key, const QString &value);
    void applyCommandLine();

    AppEnv *env = nullptr;
    bool firstRun = true;
    std::optional<QStringList> m_arguments;
    quint64 m_generation = 0;
};
