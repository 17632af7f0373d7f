#pragma once

// Swaps two folders' names in one step of the file system: there is no moment
// at which either name is missing. The update script swaps the install folder
// for the checked new version with it (through the small program
// korvantis-exchange-folders beside the program); no Qt, so that program stays
// small and starts without the libraries.
class FolderExchange
{
public:
    // 0 when `first` and `second` have swapped names; otherwise the error
    // (errno) and neither has moved. EINVAL: the file system cannot do it.
    static int exchange(const char *first, const char *second);
};
