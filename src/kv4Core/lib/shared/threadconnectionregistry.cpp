#include "threadconnectionregistry.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>

#include <atomic>
#include <memory>

namespace {
QThreadStorage<QSqlDatabase *> &pointSlot();
QThreadStorage<QSqlDatabase *> &logSlot();
} // namespace

struct ThreadConnectionRegistryHolder
{
    ThreadConnectionRegistry registry;
    // The threads' slots are made first, so that they outlive the registry and
    // everything made after it: a thread of a later static (the write order's)
    // ending at exit still finds them and closes its connections.
    ThreadConnectionRegistryHolder()
    {
        pointSlot();
        logSlot();
        alive.store(true);
    }
    ~ThreadConnectionRegistryHolder() { alive.store(false); }
    static inline std::atomic<bool> alive{false};
};

namespace {

ThreadConnectionRegistry::Settings settingsOf(const QSqlDatabase &db)
{
    ThreadConnectionRegistry::Settings s;
    s.hostName = db.hostName();
    s.port = db.port();
    s.databaseName = db.databaseName();
    s.userName = db.userName();
    s.password = db.password();
    s.connectOptions = db.connectOptions();
    return s;
}

void applySettings(QSqlDatabase &db, const ThreadConnectionRegistry::Settings &s)
{
    db.setHostName(s.hostName);
    db.setDatabaseName(s.databaseName);
    db.setConnectOptions(s.connectOptions);
}

QString threadTag()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThread()));
}

QSqlDatabase addConnection(const QString &name, const ThreadConnectionRegistry::Settings &s)
{
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    applySettings(db, s);
    db.open();
    return db;
}

// Per-thread slots; QThreadStorage deletes the handles when the thread ends.
QThreadStorage<QSqlDatabase *> &pointSlot()
{
    static QThreadStorage<QSqlDatabase *> slot;
    return slot;
}

QThreadStorage<QSqlDatabase *> &logSlot()
{
    static QThreadStorage<QSqlDatabase *> slot;
    return slot;
}

} // namespace

ThreadConnectionRegistry *ThreadConnectionRegistry::instance()
{
    static ThreadConnectionRegistryHolder holder;
    return ThreadConnectionRegistryHolder::alive.load() ? &holder.registry : nullptr;
}

bool ThreadConnectionRegistry::isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

ThreadConnectionRegistry::~ThreadConnectionRegistry() = default;

void ThreadConnectionRegistry::setMainDatabase(const QSqlDatabase &db)
{
    m_main = settingsOf(db);
}

void ThreadConnectionRegistry::setLogDatabase(const QSqlDatabase &db)
{
    m_log = settingsOf(db);
}

QSqlDatabase ThreadConnectionRegistry::database()
{
    if (isMainThread()) {
        QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
        if (db.isValid() && !db.isOpen())
            db.open();
        return db;
    }
    QThreadStorage<QSqlDatabase *> &slot = pointSlot();
    if (slot.hasLocalData() && slot.localData()) {
        QSqlDatabase *held = slot.localData();
        if (held->databaseName() == m_main.databaseName && held->hostName() == m_main.hostName)
            return *held;
        // The point database was reopened elsewhere: follow it under the same name.
        QSqlDatabase moved = *held;
        moved.close();
        applySettings(moved, m_main);
        moved.open();
        slot.setLocalData(new QSqlDatabase(moved));
        return moved;
    }
    QSqlDatabase db = addConnection(threadTag(), m_main);
    slot.setLocalData(new QSqlDatabase(db));
    return db;
}

QSqlDatabase ThreadConnectionRegistry::logDatabase()
{
    QThreadStorage<QSqlDatabase *> &slot = logSlot();
    // A thread keeps its connection while the logs database stays where it was.
    if (slot.hasLocalData() && slot.localData() && slot.localData()->databaseName() == m_log.databaseName)
        return *slot.localData();
    slot.setLocalData(nullptr);
    slot.setLocalData(new QSqlDatabase(addConnection(QStringLiteral("log-") + threadTag(), m_log)));
    return *slot.localData();
}

QNetworkAccessManager *sharedNetworkAccessManager()
{
    static QPointer<QNetworkAccessManager> manager;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (!manager) {
        // A child of the application object: it goes after everything the
        // application still tears down, the core and its requests included.
        QCoreApplication *app = QCoreApplication::instance();
        manager = new QNetworkAccessManager();
        if (app && QThread::currentThread() == app->thread())
            manager->setParent(app);
        else if (app)
            manager->moveToThread(app->thread());
    }
    return manager;
}
