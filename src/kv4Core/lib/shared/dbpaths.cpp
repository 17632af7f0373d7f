#include "dbpaths.h"

#include <QDir>
#include <QStandardPaths>

QString appDataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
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
