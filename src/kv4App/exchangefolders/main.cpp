// korvantis-exchange-folders A B: swaps the two folders' names at once (see
// FolderExchange). Exit 0 when swapped; otherwise a message on standard error,
// exit 1 (nothing moved) or 2 (wrong arguments).
#include "services/updater/folderexchange.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER FOLDER\n", argc > 0 ? argv[0] : "korvantis-exchange-folders");
        return 2;
    }
    const int error = FolderExchange::exchange(argv[1], argv[2]);
    if (error == 0)
        return 0;
    std::fprintf(stderr, "cannot exchange %s and %s: %s\n", argv[1], argv[2], std::strerror(error));
    return 1;
}
