#pragma once

#include <QSqlDatabase>
#include <QString>

class QNetworkAccessManager;

// Hands every thread its own connection to the point database and to the logs
// database, opened with the settings recorded at start-up. A Qt SQL connection
// may only be used on the thread that created it; this is where that rule lives.
class ThreadConnectionRegistry
{
public:
    struct Settings
    {
        QString hostName;
        int port = 0;
        QString databaseName;
        QString userName;
        QString password;
        QString connectOptions;
    };

    // Null once the registry has been destroyed at process exit.
    static ThreadConnectionRegistry *instance();

    // True on the thread of the application object.
    static bool isMainThread();

    void setMainDatabase(const QSqlDatabase &db);
    void setLogDatabase(const QSqlDatabase &db);

    // The calling thread's connection to the point database (the default
    // connection on the main thread).
    QSqlDatabase database();
    // The calling thread's connection to the logs database ("log-<thread>").
    QSqlDatabase logDatabase();

    Settings mainSettings() const { return m_main; }
    Settings logSettings() const { return m_log; }

    ~ThreadConnectionRegistry();

private:
    ThreadConnectionRegistry() = default;
    friend struct ThreadConnectionRegistryHolder;

    Settings m_main;
    Settings m_log;
};

// The one network access manager of the process, created on first use; it
// lives as long as the application object.
QNetworkAccessManager *sharedNetworkAccessManager();
