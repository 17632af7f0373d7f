#pragma once

#include "entities/order.h"
#include "entities/shift.h"
#include "entities/user.h"
#include "models/barcodemodel.h"
#include "models/departmentmodel.h"
#include "models/discountmodel.h"
#include "models/discountstepmodel.h"
#include "models/financecategorymodel.h"
#include "models/chzlogmodel.h"
#include "models/hallmodel.h"
#include "models/kktpaymentobjectmodel.h"
#include "models/kkttaskmodel.h"
#include "models/legalentitymodel.h"
#include "models/menucategoriesmodel.h"
#include "models/menumodel.h"
#include "models/orderstatusmodel.h"
#include "models/paymenttypemodel.h"
#include "models/printertaskmodel.h"
#include "models/promoimagemodel.h"
#include "models/recipechangemodel.h"
#include "models/recipechangetomodel.h"
#include "models/recipemodel.h"
#include "models/shiftmodel.h"
#include "models/syncmodel/syncmodel.h"
#include "models/tablemodel.h"
#include "models/usermodel.h"
#include "models/warehousewriteoffreasonmodel.h"
#include "services/env/commonconfig.h"
#include "services/env/constenvvariable.h"
#include "services/env/deliveryconfig.h"
#include "services/env/envvariable.h"
#include "services/env/localsyncconfig.h"
#include "services/env/lockenvvariable.h"
#include "services/env/logconfig.h"
#include "services/env/maxconfig.h"
#include "services/env/mqttconfig.h"
#include "services/env/pointconfig.h"
#include "services/env/pointterminalconfig.h"
#include "services/env/selectedorder.h"
#include "services/env/remotecontrolconfig.h"
#include "services/env/syncconfig.h"
#include "services/env/termianlconfig.h"
#include "services/env/waiterconfig.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// A set of database table names.
using TableSet = QSet<QString>;

// The environment of the terminal: configuration and current state as
// observable values, the list models, and the hub of change notices. It lives on
// the main thread; its values are stored at once from any thread and read
// anywhere by copy, and their change notices run on the main thread.
class AppEnv : public QObject
{
    Q_OBJECT
public:
    explicit AppEnv(QObject *parent = nullptr);
    ~AppEnv() override;

    ConstEnvVariable versionName;
    ConstEnvVariable channel;
    ConstEnvVariable versionCode;
    ConstEnvVariable shortAppName;
    ConstEnvVariable longAppName;
    ConstEnvVariable sslVersion;
    EnvVariable<QString> currency;
    EnvVariable<qlonglong> lastUpdate;
    EnvVariable<bool> isOnline;
    LockEnvVariable domain;
    EnvVariable<bool> useHttps;
    EnvVariable<bool> ignoreSslError;
    LockEnvVariable host;
    // The terminal id.
    LockEnvVariable uuid;
    EnvVariable<bool> supportMode;
    EnvVariable<bool> useMockMode;
    EnvVariable<Shift> generalShift;
    EnvVariable<Shift> personalShift;
    EnvVariable<User> user;
    // Read only by the holders of its key (SelectedOrder).
    SelectedOrder selectedOrder;
    EnvVariable<PointConfig> pointConfig;
    EnvVariable<CommonConfig> commonConfig;
    EnvVariable<TermianlConfig> terminalConfig;
    EnvVariable<WaiterConfig> waiterConfig;
    EnvVariable<SyncConfig> syncConfig;
    EnvVariable<LocalSyncConfig> localSyncConfig;
    EnvVariable<MqttConfig> mqttConfig;
    EnvVariable<LogConfig> logConfig;
    EnvVariable<QString> markingCdns;
    EnvVariable<DeliveryConfig> deliveryConfig;
    EnvVariable<PointTerminalConfig> pointTerminalConfig;
    EnvVariable<MaxConfig> maxConfig;
    EnvVariable<RemoteControlConfig> remoteControlConfig;
    EnvVariable<bool> hasNewItems;

    // The change journal; its row count is the number of unsent rows.
    SyncModel syncModel;
    // The staff who can sign in with a PIN code.
    UserModel userModel;
    // Every shift the terminal knows; the shift flows write through it.
    ShiftModel shiftModel;
    FinanceCategoryModel financeCategoryModel;
    PaymentTypeModel paymentTypeModel;
    // The halls, then the tables that stand in them.
    HallModel hallModel;
    TableModel tableModel;
    DepartmentModel departmentModel;
    // Flows look legal entities up by uuid on the pool threads.
    LegalEntityModel legalEntityModel;
    // Operational lists: order statuses (reloaded as "receipt_status"), the
    // marking-code request journal, the fiscal register's payment objects
    // (looked up from the pool threads) and the print and register tasks
    // (purged by the retention pass, never reloaded here).
    OrderStatusModel orderStatusModel;
    ChzLogModel chzLogModel;
    KktTaskModel kktTaskModel;
    PrinterTaskModel printerTaskModel;
    KktPaymentObjectModel kktPaymentObjectModel;

    // The catalogue. Flows and the receipt calculations look menu positions,
    // barcodes, discounts and recipe changes up in these from the pool threads.
    MenuCategoriesModel menuCategoriesModel;
    MenuModel menuModel;
    BarcodeModel barcodeModel;
    DiscountModel discountModel;
    DiscountStepModel discountStepModel;
    RecipeChangeModel recipeChangeModel;
    RecipeChangeToModel recipeChangeToModel;
    RecipeModel recipeModel;
    PromoImageModel promoImageModel;
    WarehouseWriteoffReasonModel warehouseWriteoffReasonModel;

Q_SIGNALS:
    void tablesChanged(TableSet tables);
    // These rows of `table`, named by uuid, were just written on this
    // terminal; `tablesChanged` naming the table always follows, so a model
    // may show them at once and leave the rest to its reload.
    void rowsChanged(QString table, QStringList uuids);
    // The configuration must be loaded again.
    void updateEnv();
    // The current-state values that depend on `table` must be read again.
    void updateEnvEntity(QString table);
    void logOut();
    // Something staff are to know that happened away from any screen of
    // theirs (a change of theirs that could not enter a bill paid elsewhere).
    void staffNotice(QString text);

public Q_SLOTS:
    // Returns the logged-in state to its start values, then emits `logOut()`.
    void reset();
    // Reacts to a table the synchronisation has written.
    void updateModel(QString table);
    // Reloads the list models after a first synchronisation: the shifts at
    // once, the users and the other lists one after another.
    void updateAllModels();

private:
    // One model to reload, and how: an EntityModel with its update(), the
    // promo pictures with theirs (a failed read already logged by the
    // executor does not stop what follows).
    struct ModelReload
    {
        ModelReload(EntityModel *model);
        ModelReload(PromoImageModel *model);
        QPointer<QObject> model;
        std::function<VoidFuture()> run;
    };

    bool generalShiftOpen() const;
    // Reloads the user list, then refreshes the signed-in user from it.
    void reloadUsers();
    // The list model that holds the rows of `table` and is reloaded, then
    // announced, when the table changes; none for the users and shifts, which
    // have their own follow-up.
    EntityModel *announcedModelOf(const QString &table);
    // Reloads `model`, then runs `then` on this thread.
    template <typename Then>
    void afterReload(const ModelReload &reload, Then then);
    // Reloads `models` in turn, each once the one before has finished.
    void reloadInTurn(QList<ModelReload> models);

    bool m_firstLoadPending = true;
};
