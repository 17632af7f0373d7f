/*
 * Keeps the terminal's in-memory lists in step with the database and tells the rest of the program
 * when they are fresh. A written table enters through updateModel, which reloads the list behind
 * it, if there is one, and announces the change once that reload has succeeded. Until
 * updateAllModels has run after the first synchronisation, such single updates are dropped,
 * because the full reload covers them. Whether a general shift is open decides if orders and
 * tables are followed at all.
 */
#include "appenv.h"

#include "shared/appexception.h"
#include "shared/futurerelay.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>
#include <QThread>

namespace {

// Gives an empty text when no application object exists yet, so the properties must be set on the
// application before the environment is built.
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

// The journal model gets a function instead of a value, so it reads the id of whoever is signed in
// at the moment it asks. `user` is declared before `syncModel` and therefore outlives it.
AppEnv::AppEnv(QObject *parent)
    : QObject(parent), versionName(QCoreApplication::applicationVersion()), channel(QStringLiteral("stable")),
      versionCode(appProperty("VERSION_CODE")), shortAppName(appProperty("SHORT_APP_NAME")),
      longAppName(appProperty("LONG_APP_NAME")), sslVersion(sslVersionText()), currency(QStringLiteral("Р")),
      lastUpdate(0), isOnline(true), useHttps(true), ignoreSslError(false), supportMode(false),
      useMockMode(false), hasNewItems(false), syncModel([this] { return user.get().id; })
{
    qRegisterMetaType<TableSet>("QSet<QString>");
    // Order changes are ignored while no shift is open, so opening one announces the orders.
    // Closing it sets an empty uuid and announces nothing.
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
    // From another thread the reset is only queued, so such a caller returns before any value has
    // changed.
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
    // Emitted last, so that listeners already find the cleared values.
    Q_EMIT logOut();
}

// Both constructors are implicit on purpose of use: a plain model address converts to a reload, as
// in the list in updateAllModels.
AppEnv::ModelReload::ModelReload(EntityModel *model) : model(model), run([model] { return model->update(); }) {}

AppEnv::ModelReload::ModelReload(PromoImageModel *model)
    : model(model), run([model] {
          // Only an AppException is turned into a normal finish; any other exception still travels
          // on and keeps the follow-up from running.
          return FutureRelay::after(model->update(),
                                    [](VoidFuture updated) { return updated.onFailed([](const AppException &) {}); });
      })
{
}

// `reload` is needed only during the call, since its guard is copied and its run is started at
// once; a temporary may be passed.
template <typename Then>
void AppEnv::afterReload(const ModelReload &reload, Then then)
{
    // A reload still under way when its model is destroyed finishes as well,
    // while the environment tears its models down: nothing follows it then. A
    // reload's last step may run on the pool, so the step follows through the
    // relay, on this thread while the environment lives.
    FutureRelay::on(this, reload.run(), [guard = reload.model, then](VoidFuture reloaded) {
        // A future that carries an exception skips this step, so `then` follows successful reloads
        // only.
        return reloaded.then([guard, then] {
            if (guard)
                then();
        });
    });
}

void AppEnv::updateModel(QString table)
{
    if (m_firstLoadPending)
        return;
    if (table == QLatin1String("user_general")) {
        reloadUsers();
    } else if (table == QLatin1String("shift")) {
        // Both signals wait for the reload, so a handler that reads the shift list sees the new
        // rows.
        afterReload(&shiftModel, [this, table] {
            Q_EMIT tablesChanged({table});
            Q_EMIT updateEnvEntity(table);
        });
    } else if (EntityModel *model = announcedModelOf(table)) {
        // With no shift open, "table" gets no model here, matches none of the later branches
        // either, and is dropped.
        afterReload(model, [this, table] { Q_EMIT tablesChanged({table}); });
    } else if (table == QLatin1String("promo_image")) {
        afterReload(&promoImageModel, [this, table] { Q_EMIT tablesChanged({table}); });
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
    afterReload(&userModel, [this] {
        // The id is read when the reload ends, so a user who signed in meanwhile is the one
        // refreshed, before listeners hear of it.
        user.set(userModel.userById(user.get().id));
        Q_EMIT tablesChanged({QStringLiteral("user_general")});
    });
}

EntityModel *AppEnv::announcedModelOf(const QString &table)
{
    // The tables are reloaded only while a general shift is open.
    if (table == QLatin1String("table"))
        return generalShiftOpen() ? &tableModel : nullptr;
    // An unknown name yields a null pointer, which sends updateModel on to its remaining branches.
    const QHash<QString, EntityModel *> models{
        {QStringLiteral("hall"), &hallModel},
        {QStringLiteral("payment_type"), &paymentTypeModel},
        {QStringLiteral("finance_category"), &financeCategoryModel},
        {QStringLiteral("department"), &departmentModel},
        {QStringLiteral("legal_entity"), &legalEntityModel},
        {QStringLiteral("menu"), &menuModel},
        {QStringLiteral("menu_category"), &menuCategoriesModel},
        {QStringLiteral("barcode"), &barcodeModel},
        {QStringLiteral("discount"), &discountModel},
        {QStringLiteral("discount_step"), &discountStepModel},
        {QStringLiteral("recipe_change"), &recipeChangeModel},
        {QStringLiteral("recipe_change_to"), &recipeChangeToModel},
        {QStringLiteral("recipe"), &recipeModel},
        {QStringLiteral("warehouse_writeoff_reason"), &warehouseWriteoffReasonModel},
        {QStringLiteral("receipt_status"), &orderStatusModel},
        {QStringLiteral("kkt_payment_object"), &kktPaymentObjectModel},
    };
    return models.value(table);
}

void AppEnv::reloadInTurn(QList<ModelReload> models)
{
    if (models.isEmpty())
        return;
    const ModelReload next = models.takeFirst();
    // The shortened list travels in the callback: from {A, B, C}, A is reloaded while {B, C}
    // waits, then B with {C}, until the empty list ends it. A reload that fails, or whose model is
    // gone, ends the chain there.
    afterReload(next, [this, models] { reloadInTurn(models); });
}

void AppEnv::updateAllModels()
{
    // Runs alongside the chain below and does not wait for it.
    afterReload(&shiftModel, [this] { Q_EMIT updateEnvEntity(QStringLiteral("shift")); });
    reloadInTurn({&userModel,
                  &menuCategoriesModel,
                  &menuModel,
                  &barcodeModel,
                  &paymentTypeModel,
                  &hallModel,
                  &tableModel,
                  &legalEntityModel,
                  &orderStatusModel,
                  &financeCategoryModel,
                  &chzLogModel,
                  &departmentModel,
                  &discountModel,
                  &discountStepModel,
                  &kktPaymentObjectModel,
                  &recipeChangeModel,
                  &recipeChangeToModel,
                  &recipeModel,
                  &promoImageModel,
                  &warehouseWriteoffReasonModel});
    // Clearing the flag through the event loop lets updateModel calls already queued for this
    // object be dropped first. It does not wait for the reloads, so a later change may start its
    // own reload while the chain is still running.
    QMetaObject::invokeMethod(
        this, [this] { m_firstLoadPending = false; }, Qt::QueuedConnection);
}
