/*
 * Prepares a private home under a QTemporaryDir for the program run as a child process, and looks
 * into its SQLite database from the test. environment() points the XDG folders at subfolders of
 * that home, while dataFolder() and settingsFile() spell out paths beneath the same "data" and
 * "config" names, so these must change together. environmentWithBackOffice() builds on
 * environment() and adds the proxy.
 */
#include "appprocess.h"

#include "peerloopback.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace AppProcess {

QString program()
{
    return QStringLiteral(KV_BINARY_DIR "/src/kv4App/korvantis-package");
}

QString dataFolder(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("data/Korvantis/Korvantis Package"));
}

QString settingsFile(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("config/Korvantis/Korvantis Package.conf"));
}

QProcessEnvironment environment(const QTemporaryDir &home, bool offscreen, int quitAfterMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    writePeerLoopbackFile(home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    // The map starts as a copy of the test's own environment, so a negative value has to remove
    // the variable or an inherited one would reach the child; 0 is still passed on.
    if (quitAfterMs >= 0)
        env.insert(QStringLiteral("KV_QUIT_AFTER_MS"), QString::number(quitAfterMs));
    else
        env.remove(QStringLiteral("KV_QUIT_AFTER_MS"));
    if (offscreen) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        leaveX11LeaksUnchecked(env);
    }
    return env;
}

// An existing "verbosity=1" becomes "verbosity=1:detect_leaks=0", which keeps the other options.
void leaveX11LeaksUnchecked(QProcessEnvironment &env)
{
    // A later option overrides an earlier one; without a sanitizer nobody reads it.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
}

QProcessEnvironment environmentWithBackOffice(const QTemporaryDir &home, quint16 port, int quitAfterMs)
{
    QProcessEnvironment env = environment(home, true, quitAfterMs);
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    env.insert(QStringLiteral("no_proxy"), QString());
    return env;
}

// A missing file, a failed open or statement, no row and a stored NULL all come back as the same
// empty string.
QString storedValue(const QString &database, const QString &sql, const QVariantList &values)
{
    if (!QFile::exists(database))
        return {};
    QString value;
    {
        // The inner block destroys the query and the handle before removeDatabase(), which Qt
        // wants called only when nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("beside"));
        db.setDatabaseName(database);
        // Waits up to 2000 ms on a lock held by the running program before giving up.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant &bound : values)
                query.addBindValue(bound);
            if (query.exec() && query.next())
                value = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("beside"));
    return value;
}

} // namespace AppProcess
