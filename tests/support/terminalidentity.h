#pragma once

#include <QCoreApplication>

// Gives the test's application object the identity the terminal's own has
// ("package" 1.0.3 / 109), which the core sends with its back-office requests.
// Call before the core is built.
inline void applyTerminalIdentity()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3"));
    QCoreApplication *app = QCoreApplication::instance();
    app->setProperty("VERSION_CODE", QStringLiteral("109"));
    app->setProperty("SHORT_APP_NAME", QStringLiteral("pk"));
    app->setProperty("LONG_APP_NAME", QStringLiteral("package"));
}
