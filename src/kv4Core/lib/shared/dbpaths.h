#pragma once

#include <QString>

// The application's writable local data folder, created when missing.
QString appDataDir();
// "<data folder>/point.db" and "<data folder>/logs.db".
QString pointDbPath();
QString logsDbPath();
