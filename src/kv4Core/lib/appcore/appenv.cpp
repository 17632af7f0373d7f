#include "appenv.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QThread>

namespace {

QString appProperty(const char *name)
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app ? app->property(name).toString() : QString();
}

QString sslVersionText()
{
    return QSslSocket::supportsSsl() ? QSslSocket::sslLibraryVersionString() : QStringLiteral("ssl not supported");
}

// Tables whose rows nothing in the environment holds: a write only announces them.
const TableSet &announcedTables()
{
    static const TableSet tables{
        QStringLiteral("receipt"),           QStringLiteral("client"),
        QStringLiteral("receipt_item"),      QStringLiteral("receipt_payment"),
        QStringLiteral("receipt_manual"),    QStringLiteral("receipt_manual_item"),
        QStringLiteral("receipt_item_recipe_change"), QStringLiteral("shift_amount"),
        QStringLiteral("shift_transaction"), QStringLiteral("keg"),
        QStringLiteral("tap"),               QStringLiteral("table_booking"),
        QStringLiteral("menu_group_rule"),   QStringLiteral("table_booking_to_table"),
        QStringLiteral("n_plus_one_to_client"),
    };
    return tables;
}

} // namespace

AppEnv::AppEnv(QObject *parent)
    : QObject(parent), versionName(QCoreApplication::applicationVersion()), channel(QStringLiteral("stable")),
      versionCode(appProperty("VERSION_CODE")), shortAppName(appProperty("SHORT_APP_NAME")),
      longAppName(appProperty("LONG_APP_NAME")), sslVersion(sslVersionText()), currency(QStringLiteral("Р")),
      lastUpdate(0), isOnline(true), useHttps(true), ignoreSslError(false), supportMode(false),
      useMockMode(false), hasNewItems(false), syncModel([this] { return user.get().id; })
{
    qRegisterMetaType<TableSet>("QSet<QString>");
    generalShift.subscribe([this] {
        if (!generalShift.get().uuidValue().isEmpty())
            Q_EMIT tablesChanged({QStringLiteral("order")});
    });
    commonConfig.subscribe([this] { currency.set(commonConfig.get().currency_symbol); });
}

AppEnv::~AppEnv() = default;

bool AppEnv::generalShiftOpen() const
{
    return !generalShift.get().uuidValue().isEmpty();
}

void AppEnv::reset()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &AppEnv::reset, Qt::QueuedConnection);
        return;
    }
    generalShift.set(Shift());
    personalShift.set(Shift());
    selectedOrder.set(Order());
    lastUpdate.set(0);
    domain.set(QString());
    waiterConfig.set(WaiterConfig());
    isOnline.set(true);
    Q_EMIT logOut();
}

void AppEnv::updateModel(QString table)
{
    if (m_firstLoadPending)
        return;
    if (table == QLatin1String("user_general")) {
        reloadUsers();
    } else if (table == QLatin1String("shift")) {
        shiftModel.update().then(this, [this, table] {
            Q_EMIT tablesChanged({table});
            Q_EMIT updateEnvEntity(table);
        });
    } else if (table == QLatin1String("order")) {
        if (!generalShiftOpen())
            return;
        Q_EMIT tablesChanged({table});
        Q_EMIT updateEnvEntity(table);
    } else if (announcedTables().contains(table)) {
        Q_EMIT tablesChanged({table});
    } else if (table == QLatin1String("config")) {
        Q_EMIT updateEnv();
    }
}

void AppEnv::reloadUsers()
{
    userModel.update().then(this, [this] {
        user.set(userModel.userById(user.get().id));
        Q_EMIT tablesChanged({QStringLiteral("user_general")});
    });
}

void AppEnv::updateAllModels()
{
    userModel.update();
    shiftModel.update().then(this, [this] { Q_EMIT updateEnvEntity(QStringLiteral("shift")); });
    QMetaObject::invokeMethod(
        this, [this] { m_firstLoadPending = false; }, Qt::QueuedConnection);
}
