/*
 * Supplies the start and lock screens with ready-made texts: the synchronisation stage, the PIN
 * wait, the version strings and the details held in the environment. The constructor makes the
 * connections and takes the version and network details once; from then on signals drive the
 * changes. A table name or a percentage from the synchronisation service is stored first and then
 * merged into one status text. The PIN wait keeps itself current through a timer that is armed
 * again at each tick until no time is left.
 */
#include "authpage.h"

#include "servicemenucode.h"

#include "appcore/appenv.h"
#include "flows/shift/authdomainflow.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/useraccess/pinattempts.h"
#include "shared/ipv4address.h"

#include <QJsonArray>

AuthPage::AuthPage(AppEnv *env, ISyncDBService *backSync, LocalSyncDBService *peerSync, PinAttempts *pinAttempts,
                   QObject *parent)
    : IPage(env, parent), m_backSync(backSync), m_peerSync(peerSync), m_pinAttempts(pinAttempts)
{
    // The keys are table names as tableSyncing sends them; a table without an entry here gives an
    // empty stage text.
    m_stageTexts.insert(QStringLiteral("config"), tr("Обновление настроек"));
    m_stageTexts.insert(QStringLiteral("user_general"), tr("Обновление пользователей"));
    m_stageTexts.insert(QStringLiteral("shift"), tr("Обновление смен"));
    m_stageTexts.insert(QStringLiteral("menu"), tr("Обновление меню"));
    m_stageTexts.insert(QStringLiteral("department"), tr("Обновление цехов"));
    m_stageTexts.insert(QStringLiteral("receipt"), tr("Обновление чеков"));
    m_stageTexts.insert(QStringLiteral("receipt_item"), tr("Обновление позиций заказов"));
    m_stageTexts.insert(QStringLiteral("hall"), tr("Обновление залов"));
    m_stageTexts.insert(QStringLiteral("table"), tr("Обновление столов"));
    m_stageTexts.insert(QStringLiteral("order"), tr("Обновление заказов"));

    // Every value the details are read from announces them anew when it
    // changes, however it changed (a synchronisation, the service menu), so
    // a screen bound to them shows what is in force.
    for (const PrivateEnvVariable *variable : std::initializer_list<const PrivateEnvVariable *>{
             &env->commonConfig, &env->terminalConfig, &env->logConfig, &env->pointConfig, &env->supportMode,
             &env->domain, &env->useHttps, &env->ignoreSslError})
        connect(variable, &PrivateEnvVariable::changed, this, &AuthPage::infoChanged);
    // The journal's count changes as a model reset (also when rows are marked
    // sent, and after an insertion has been announced), so both are followed.
    connect(&env->syncModel, &SyncModel::inserted, this, &AuthPage::countUnsyncEntityChanged);
    connect(&env->syncModel, &QAbstractItemModel::modelReset, this, &AuthPage::countUnsyncEntityChanged);
    // A null service is allowed: the loading text then simply stays empty.
    if (backSync) {
        connect(backSync, &ISyncDBService::tableSyncing, this, &AuthPage::onTableSyncing);
        connect(backSync, &ISyncDBService::syncProgress, this, &AuthPage::onSyncProgress);
    }

    // Fires once per start, because refreshPinWait picks a new interval at each tick.
    m_pinWaitTick.setSingleShot(true);
    connect(&m_pinWaitTick, &QTimer::timeout, this, &AuthPage::refreshPinWait);
    if (pinAttempts)
        connect(pinAttempts, &PinAttempts::changed, this, &AuthPage::refreshPinWait);
    // Picks up a wait that was already running before the connection above was made.
    refreshPinWait();

    const QJsonArray interfaces = networkInterfacesJson();
    for (const QJsonValue &entry : interfaces)
        m_networkInfo << entry.toObject().toVariantMap();

    const QString version = env->versionName.get();
    // Version 2.1 with code 45 on channel beta gives "2.1-45-beta" for both strings; on stable the
    // short one is just "2.1".
    m_longVersion = QStringLiteral("%1-%2-%3").arg(version, env->versionCode.get(), env->channel.get());
    m_shortVersion = env->channel.get() == QLatin1String("stable") ? QStringLiteral("%1").arg(version) : m_longVersion;
}

AuthPage::~AuthPage() = default;

void AuthPage::onTableSyncing(const QString &table)
{
    // An unknown table replaces the previous stage with an empty text, so the old stage does not
    // linger under the new table.
    m_stage = m_stageTexts[table];
    showLoadingStatus();
}

void AuthPage::onSyncProgress(int percent)
{
    m_percent = percent;
    showLoadingStatus();
}

// A negative percentage shows the stage alone. With 40 the percentage follows the stage; if the
// stage is empty, trimmed() removes the leading space and leaves "40%".
void AuthPage::showLoadingStatus()
{
    // The stage, and how much of a large download has been applied.
    m_loadingStatus = m_percent < 0 ? m_stage : tr("%1 %2%").arg(m_stage).arg(m_percent).trimmed();
    Q_EMIT loadingStatusChanged();
}

void AuthPage::refreshPinWait()
{
    const qint64 left = m_pinAttempts ? m_pinAttempts->waitLeftMs() : 0;
    const QString text = left > 0 ? PinAttempts::clockText(left) : QString();
    // The tick lands on the next whole second, where the rounded-up text changes: 12345 ms left
    // waits 345 ms. Exactly 12000 ms waits a full 1000, since an interval of 0 would fire at once.
    if (left > 0)
        m_pinWaitTick.start(int(left % 1000 ? left % 1000 : 1000));
    else
        m_pinWaitTick.stop();
    // Compared only after the timer is set: returning earlier on an unchanged text would end the
    // countdown.
    if (text == m_pinWaitText)
        return;
    m_pinWaitText = text;
    Q_EMIT pinWaitTextChanged();
}

QString AuthPage::makerSupportPhone() const
{
    // Reads a default-constructed configuration, so the value is the field's built-in default and
    // not what the environment holds.
    return CommonConfig().support_phone;
}

int AuthPage::countUnsyncEntity() const
{
    return env->syncModel.rowCount();
}

int AuthPage::lvlPushLog() const
{
    return env->logConfig.get().push_lvl;
}

bool AuthPage::useHttps() const
{
    return env->useHttps.get();
}

bool AuthPage::ignoreSslErrors() const
{
    return env->ignoreSslError.get();
}

QString AuthPage::logo() const
{
    return env->commonConfig.get().logo;
}

QString AuthPage::pointName() const
{
    return env->pointConfig.get().name;
}

QString AuthPage::terminalName() const
{
    // Support mode takes precedence over the configured terminal name.
    return env->supportMode.get() ? QStringLiteral("#support") : env->terminalConfig.get().name;
}

QString AuthPage::domain() const
{
    return env->domain.get();
}

QString AuthPage::partner() const
{
    return env->commonConfig.get().partner_name;
}

QString AuthPage::email() const
{
    return env->commonConfig.get().partner_email;
}

QString AuthPage::supportPhone() const
{
    return env->commonConfig.get().support_phone;
}

bool AuthPage::isServiceMenuCode(const QString &code) const
{
    return ServiceMenuCode::isValid(code);
}

bool AuthPage::isRegistrationNotice(const QString &text) const
{
    return AuthDomainFlow::isRegistrationNotice(text);
}
