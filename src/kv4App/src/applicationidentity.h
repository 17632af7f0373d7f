#pragma once

class QCoreApplication;

// Gives the application object its name, maker, version and the dynamic
// properties VERSION_CODE, SHORT_APP_NAME and LONG_APP_NAME. The core reads
// them when it is built, so this comes first.
void setApplicationIdentity(QCoreApplication &app);
