#pragma once

#include <QString>

// The application's writable local data folder, created when missing; it and
// the settings file are made private (PrivateFiles) the first time it is asked for.
QString appDataDir();
// "<data folder>/point.db" and "<data folder>/logs.db".
QString pointDbPath();
QString logsDbPath();
