#pragma once

#include "peerloopback.h"

#include "actions/iaction.h"
#include "applicationidentity.h"
#include "configtable.h"
#include "qmlappcore.h"
#include "services/db/migrations/migrationlist.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The shell's core over a fresh point database in a temporary folder, its
// `config` table filled with the given rows before the core starts.
struct ShellFixture
{
    QTemporaryDir dir;
    std::unique_ptr<QmlAppCore> core;

    explicit ShellFixture(const QList<ConfigTable::Row> &rows = {})
    {
        const QString path = dir.filePath(QStringLiteral("point.db"));
        ConfigTable::prepareFile(path, rows);
        open(path);
    }

    // A data folder the test keeps across cores: a first start over a fresh
    // database there, or a later start over what the one before left.
    struct DataFolder
    {
        QString dbPath;
        bool fresh = true;
    };
    explicit ShellFixture(const DataFolder &folder)
    {
        if (folder.fresh)
            ConfigTable::prepareFile(folder.dbPath, {});
        open(folder.dbPath);
    }

    void open(const QString &dbPath)
    {
        core = std::make_unique<QmlAppCore>(dbPath, createMigrations(), createCumulativeMigration());
        QmlAppCore::instance = core.get();
    }

    AppEnv &env() { return *core->appEnv(); }

    // True once the order takes a move again: every action asked for has
    // ended, and the hold after the order's last move with it (by the
    // application's own timer).
    bool moveSettled(const QString &uuid)
    {
        return QTest::qWaitFor([&] { return actionsEnded() && !core->orderMoveHold()->isHeld(uuid); }, 20000);
    }

    // True once every action asked for has ended (the holds they left may
    // still run).
    bool actionsEnded() const { return core->findChildren<IAction *>(QString(), Qt::FindDirectChildrenOnly).isEmpty(); }

    // The first of `uuids` that takes a move now, once one does; empty when
    // none does within 20 s.
    QString freeToMove(const QStringList &uuids)
    {
        QString free;
        const bool found = QTest::qWaitFor(
            [&] {
                for (const QString &uuid : uuids)
                    if (!core->orderMoveHold()->isHeld(uuid))
                        return !(free = uuid).isEmpty();
                return false;
            },
            20000);
        return found ? free : QString();
    }
};

// Once per test program, before any core exists: the application's identity,
// and the settings store and data folders moved where the test owns them.
inline void prepareShellTests(const QTemporaryDir &settingsDir)
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    setApplicationIdentity(*QCoreApplication::instance());
    QSettings settings;
    writePeerLoopbackSettings(settings);
}

// Loads the main window the way the program does; its status dialog, or null
// when the window did not load.
inline QObject *loadMainWindow(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/kv4App/Main.qml")));
    if (engine.rootObjects().size() != 1)
        return nullptr;
    return engine.rootObjects().first()->findChild<QObject *>(QStringLiteral("main.status_dialog"));
}

// The first column of the first row of `sql` on this thread's default
// connection (the core's database); an invalid value when there is none.
inline QVariant scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(sql);
    for (const QVariant &value : binds)
        query.addBindValue(value);
    return query.exec() && query.next() ? query.value(0) : QVariant();
}

// The stored status of the order `uuid`.
inline QString storedStatus(const QString &uuid)
{
    return scalar(QStringLiteral("SELECT status FROM `order` WHERE uuid = ?"), {uuid}).toString();
}
