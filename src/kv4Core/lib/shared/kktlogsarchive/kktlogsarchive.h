#pragma once

#include <QString>

// The archive of the fiscal registers' logs that goes to the back office with
// an upload for support: every regular file under "kkt-logs" in the data
// folder, packed into "kkt-logs.zip" beside it. Links are never followed, so
// nothing outside that folder can be packed.
class KktLogsArchive
{
public:
    // Packs the folder of the application's data folder and returns the
    // archive's path; empty when the folder holds no file, when nothing was
    // packed or when the archive cannot be written (that case logged).
    static QString create();
    // The same for the data folder `dataDir`.
    static QString create(const QString &dataDir);
    // Deletes the archive at `path`; an empty path deletes nothing.
    static void remove(const QString &path);
};
