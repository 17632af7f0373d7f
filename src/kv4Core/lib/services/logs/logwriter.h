#pragma once

#include <QString>

// The logs database "logs.db": opened once at start-up as "logs_connection"
// and recorded in the connection registry, so that every thread gets its own
// connection to it. Its tables come from the logs migrations, each recorded
// by name in its own `migrations` table.
class LogWriter
{
public:
    LogWriter() = delete;

    // Opens the database file, tunes it and creates its tables. Throws
    // DBException when it cannot be opened or a step fails.
    static void start(const QString &path);
    // Drops every table, the last migration's first, on the calling thread's
    // connection. Throws DBException when a step fails.
    static void clear();
    // Applies the migrations not yet recorded, in order, on the calling
    // thread's connection. Throws DBException when a step fails.
    static void create();
};
