#pragma once

#include <QQmlNetworkAccessManagerFactory>

// Gives every network access manager the QML engine makes a disk cache of at
// most 20 MiB in the folder "cache" of the application's local data folder.
// Keeps no state: the engine may call it from its loader threads.
class CachingNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory
{
public:
    ~CachingNetworkAccessManagerFactory() override;

    QNetworkAccessManager *create(QObject *parent) override;
};
