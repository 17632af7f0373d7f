#include "singleinstancelock.h"

#include "shared/dbpaths.h"

#include <QLockFile>

bool SingleInstanceLock(QLockFile **lock)
{
    *lock = new QLockFile(appDataDir() + QStringLiteral("/file.lock"));
    return (*lock)->tryLock(100);
}
