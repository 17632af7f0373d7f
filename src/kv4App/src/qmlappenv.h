#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppEnv;

// The few environment values the screens show, as plain properties with their
// own change signals, kept in step with the environment. Writing a property
// changes only the mirror.
class QmlAppEnv : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY domainChanged FINAL)
    Q_PROPERTY(bool isGeneralShiftOpened READ isGeneralShiftOpened WRITE setIsGeneralShiftOpened NOTIFY isGeneralShiftOpenedChanged FINAL)
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY isOnlineChanged FINAL)
    Q_PROPERTY(qlonglong lastUpdate READ lastUpdate WRITE setLastUpdate NOTIFY lastUpdateChanged FINAL)
    Q_PROPERTY(QString userRoleName READ userRoleName WRITE setUserRoleName NOTIFY userRoleNameChanged FINAL)
    Q_PROPERTY(QString userFirstname READ userFirstname WRITE setUserFirstname NOTIFY userFirstnameChanged FINAL)
    Q_PROPERTY(QString userLastname READ userLastname WRITE setUserLastname NOTIFY userLastnameChanged FINAL)
public:
    explicit QmlAppEnv(AppEnv *env, QObject *parent = nullptr);
    ~QmlAppEnv() override;

    QString domain() const { return m_domain; }
    bool isGeneralShiftOpened() const { return m_isGeneralShiftOpened; }
    bool isOnline() const { return m_isOnline; }
    qlonglong lastUpdate() const { return m_lastUpdate; }
    QString userRoleName() const { return m_userRoleName; }
    QString userFirstname() const { return m_userFirstname; }
    QString userLastname() const { return m_userLastname; }
    // Each setter stores the value and announces it, also when it is the held one.
    void setDomain(const QString &value);
    void setIsGeneralShiftOpened(bool value);
    void setIsOnline(bool value);
    void setLastUpdate(qlonglong value);
    void setUserRoleName(const QString &value);
    void setUserFirstname(const QString &value);
    void setUserLastname(const QString &value);

Q_SIGNALS:
    void domainChanged();
    void isGeneralShiftOpenedChanged();
    void isOnlineChanged();
    void lastUpdateChanged();
    void userRoleNameChanged();
    void userFirstnameChanged();
    void userLastnameChanged();

public Q_SLOTS:
    // Reads the signed-in user's names and role from the user list again.
    void invalidateUser();

private:
    AppEnv *m_env = nullptr;
    QString m_domain;
    bool m_isGeneralShiftOpened = true;
    bool m_isOnline = true;
    qlonglong m_lastUpdate = 0;
    QString m_userRoleName;
    QString m_userFirstname;
    QString m_userLastname;
};
