#pragma once

#include <QDir>
#include <QSettings>
#include <QString>

// The settings that keep a terminal's peer synchronisation on this machine:
// its WebSocket peer listens on 127.0.0.1 only and announces nothing.
inline void writePeerLoopbackSettings(QSettings &settings)
{
    settings.setValue(QStringLiteral("local_sync/listen_address"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("local_sync/discovery_port"), 0);
    settings.sync();
}

// The same as the organisation-wide settings file of `organisation` under the
// settings folder `configDir` (what XDG_CONFIG_HOME names): every program of
// that organisation reads it.
inline void writePeerLoopbackFile(const QString &configDir, const QString &organisation = QStringLiteral("Korvantis"))
{
    QDir().mkpath(configDir);
    QSettings settings(QDir(configDir).filePath(organisation + QStringLiteral(".conf")), QSettings::IniFormat);
    writePeerLoopbackSettings(settings);
}
