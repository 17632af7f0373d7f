/*
 * Copies selected environment values into members that QML can bind to. Connections made in the
 * constructor re-read the environment when it reports a change and pass the value through a
 * setter, which stores it and then signals. The user's names and role take another path: a change
 * of the current user, or a reset or data change of the user list, leads to invalidateUser, which
 * looks the user up again.
 */
#include "qmlappenv.h"

#include "appcore/appenv.h"
#include "shared/scopetrace.h"

QmlAppEnv::QmlAppEnv(AppEnv *env, QObject *parent) : QObject(parent), m_env(env)
{
    m_domain = env->domain.get();
    connect(&env->domain, &PrivateEnvVariable::changed, this, [this] { setDomain(m_env->domain.get()); });
    connect(&env->generalShift, &PrivateEnvVariable::changed, this,
            [this] { setIsGeneralShiftOpened(m_env->generalShift.get().isOpen()); });
    m_lastUpdate = env->lastUpdate.get();
    connect(&env->lastUpdate, &PrivateEnvVariable::changed, this, [this] { setLastUpdate(m_env->lastUpdate.get()); });
    m_isOnline = env->isOnline.get();
    connect(&env->isOnline, &PrivateEnvVariable::changed, this, [this] { setIsOnline(m_env->isOnline.get()); });
    // The list can be reloaded or edited while the same user stays signed in, so its signals
    // matter as much as a change of the user.
    connect(&env->userModel, &QAbstractItemModel::modelReset, this, &QmlAppEnv::invalidateUser);
    connect(&env->userModel, &QAbstractItemModel::dataChanged, this, &QmlAppEnv::invalidateUser);
    connect(&env->user, &PrivateEnvVariable::changed, this, &QmlAppEnv::invalidateUser);
}

QmlAppEnv::~QmlAppEnv() = default;

void QmlAppEnv::invalidateUser()
{
    const ScopeTrace trace("qmlappenv", "QmlAppEnv::invalidateUser", __LINE__);
    const User user = m_env->userModel.userById(m_env->user.get().id);
    m_userRoleName = user.role_description;
    m_userFirstname = user.firstname;
    m_userLastname = user.lastname;
    // Signalled only after all three fields are set, so a handler that reads the others never
    // mixes two users.
    Q_EMIT userRoleNameChanged();
    Q_EMIT userFirstnameChanged();
    Q_EMIT userLastnameChanged();
}

void QmlAppEnv::setDomain(const QString &value)
{
    m_domain = value;
    Q_EMIT domainChanged();
}

void QmlAppEnv::setIsGeneralShiftOpened(bool value)
{
    m_isGeneralShiftOpened = value;
    Q_EMIT isGeneralShiftOpenedChanged();
}

void QmlAppEnv::setIsOnline(bool value)
{
    m_isOnline = value;
    Q_EMIT isOnlineChanged();
}

void QmlAppEnv::setLastUpdate(qlonglong value)
{
    m_lastUpdate = value;
    Q_EMIT lastUpdateChanged();
}

void QmlAppEnv::setUserRoleName(const QString &value)
{
    // A value written here lasts until the next invalidateUser overwrites it.
    m_userRoleName = value;
    Q_EMIT userRoleNameChanged();
}

void QmlAppEnv::setUserFirstname(const QString &value)
{
    m_userFirstname = value;
    Q_EMIT userFirstnameChanged();
}

void QmlAppEnv::setUserLastname(const QString &value)
{
    m_userLastname = value;
    Q_EMIT userLastnameChanged();
}
