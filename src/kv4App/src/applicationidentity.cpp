/*
 * Stores the program's identity on the application object; QStandardPaths and QSettings derive
 * default locations from the organization and application names, so changing those names moves
 * them.
 */
#include "applicationidentity.h"

#include <QCoreApplication>
#include <QString>
#include <QVariant>

void setApplicationIdentity(QCoreApplication &app)
{
    app.setOrganizationName(QStringLiteral("Korvantis"));
    app.setOrganizationDomain(QStringLiteral("korvantis.example"));
    app.setApplicationName(QStringLiteral("Korvantis Package"));
    app.setApplicationVersion(QStringLiteral("1.0.3"));
    app.setProperty("VERSION_CODE", QStringLiteral("109"));
    app.setProperty("SHORT_APP_NAME", QStringLiteral("pk"));
    app.setProperty("LONG_APP_NAME", QStringLiteral("package"));
}
