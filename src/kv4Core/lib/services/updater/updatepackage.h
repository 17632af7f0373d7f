#pragma once

#include <QString>
#include <QUrl>

// One archive of an update: its file name in the repository and its address.
struct UpdatePackage
{
    QString name;
    QUrl url;
};
