#include "dbpaths.h"

#include "shared/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <mutex>

QString appDataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Made private once per folder and process: when it is created, and when
    // a folder an older version left open to every local user is opened.
    static QMutex mutex;
    static QSet<QString> secured;
    std::lock_guard lock(mutex);
    if (!secured.contains(dir)) {
        PrivateFiles::secureFolder(dir);
        const QString settings = QSettings().fileName();
        if (!settings.isEmpty()) {
            QDir().mkpath(QFileInfo(settings).absolutePath());
            PrivateFiles::prepareFile(settings);
        }
        secured.insert(dir);
    } else {
        QDir().mkpath(dir);
    }
    return dir;
}

QString pointDbPath()
{
    return appDataDir() + QStringLiteral("/point.db");
}

QString logsDbPath()
{
    return appDataDir() + QStringLiteral("/logs.db");
}
