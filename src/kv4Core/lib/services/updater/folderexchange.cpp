/*
 * Swaps two paths through one renameat2 call.
 */
#include "folderexchange.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

int FolderExchange::exchange(const char *first, const char *second)
{
    // Both paths must exist, on the same mounted file system.
    if (::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0)
        return 0;
    return errno;
}
