#include "forcedexit.h"

#include "shared/logmessage.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

void forcedExit(const char *function, const QString &reason, int exitCode)
{
    std::fprintf(stderr, "%s: %s\n", function, reason.toUtf8().constData());
    std::fflush(stderr);
    logMessage(reason, logFileName(__FILE__), function, __LINE__, LogFatal);
    std::_Exit(exitCode);
}
