/*
 * Builds a network access manager with a disk cache object of its own on each call.
 */
#include "cachingnetworkaccessmanagerfactory.h"

#include "shared/dbpaths.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>

namespace {

constexpr qint64 MaxCacheBytes = 20 * 1024 * 1024;

} // namespace

CachingNetworkAccessManagerFactory::~CachingNetworkAccessManagerFactory() = default;

QNetworkAccessManager *CachingNetworkAccessManagerFactory::create(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(parent);
    cache->setCacheDirectory(appDataDir() + QStringLiteral("/cache"));
    cache->setMaximumCacheSize(MaxCacheBytes);
    // The manager takes ownership of the cache here, so deleting the manager deletes both.
    manager->setCache(cache);
    return manager;
}
