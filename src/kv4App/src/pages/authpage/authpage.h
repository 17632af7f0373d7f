#pragma once

#include "pages/ipage.h"

#include <QMap>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ISyncDBService;
class LocalSyncDBService;
class PinAttempts;

// Behind the start of the application and the support information: the text
// of the synchronisation stage under way, the count of changes not yet sent,
// the version strings, the local network addresses, and the account, point and
// terminal details. The environment's values are read afresh on every read.
class AuthPage : public IPage
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString loadingStatus READ loadingStatus NOTIFY loadingStatusChanged FINAL)
    Q_PROPERTY(int countUnsyncEntity READ countUnsyncEntity NOTIFY countUnsyncEntityChanged FINAL)
    Q_PROPERTY(int lvlPushLog READ lvlPushLog NOTIFY infoChanged FINAL)
    Q_PROPERTY(bool useHttps READ useHttps NOTIFY infoChanged FINAL)
    Q_PROPERTY(bool ignoreSslErrors READ ignoreSslErrors NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString logo READ logo NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString pointName READ pointName NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString terminalName READ terminalName NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString domain READ domain NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString partner READ partner NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString email READ email NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString supportPhone READ supportPhone NOTIFY infoChanged FINAL)
    Q_PROPERTY(QVariantList networkInfo READ networkInfo NOTIFY networkInfoChanged FINAL)
    Q_PROPERTY(QString shortVersionString READ shortVersionString NOTIFY shortVersionStringChanged FINAL)
    Q_PROPERTY(QString longVersionString READ longVersionString NOTIFY longVersionStringChanged FINAL)
    Q_PROPERTY(QString makerSupportPhone READ makerSupportPhone CONSTANT FINAL)
    // While too many wrong PINs make the lock page wait: the time left
    // ("m:ss", rounded up); empty otherwise.
    Q_PROPERTY(QString pinWaitText READ pinWaitText NOTIFY pinWaitTextChanged FINAL)
public:
    AuthPage(AppEnv *env, ISyncDBService *backSync, LocalSyncDBService *peerSync, PinAttempts *pinAttempts = nullptr,
             QObject *parent = nullptr);
    ~AuthPage() override;

    QString loadingStatus() const { return m_loadingStatus; }
    int countUnsyncEntity() const;
    int lvlPushLog() const;
    bool useHttps() const;
    bool ignoreSslErrors() const;
    QString logo() const;
    QString pointName() const;
    QString terminalName() const;
    QString domain() const;
    QString partner() const;
    QString email() const;
    QString supportPhone() const;
    QVariantList networkInfo() const { return m_networkInfo; }
    QString shortVersionString() const { return m_shortVersion; }
    QString longVersionString() const { return m_longVersion; }
    // The maker's own support line, whatever the account's settings hold.
    QString makerSupportPhone() const;
    QString pinWaitText() const { return m_pinWaitText; }
    // True when `code` opens the service menu today.
    Q_INVOKABLE bool isServiceMenuCode(const QString &code) const;
    // True when the sign-in's answer `text` is the notice that the
    // registration request has gone, in the language in force.
    Q_INVOKABLE bool isRegistrationNotice(const QString &text) const;

Q_SIGNALS:
    void loadingStatusChanged();
    void networkInfoChanged();
    void shortVersionStringChanged();
    void longVersionStringChanged();
    void countUnsyncEntityChanged();
    void infoChanged();
    void pinWaitTextChanged();

public Q_SLOTS:
    void enabled() override {}
    void disabled() override {}

private:
    // The synchronisation is about to apply the rows of `table`.
    void onTableSyncing(const QString &table);
    // That share of the incoming data, in percent, has been applied.
    void onSyncProgress(int percent);
    void showLoadingStatus();
    // Reads the wait left again, and comes back at its next whole second.
    void refreshPinWait();

    QString m_loadingStatus;
    QString m_stage;
    // -1 until a download tells how far it has come.
    int m_percent = -1;
    QVariantList m_networkInfo;
    QString m_shortVersion;
    QString m_longVersion;
    ISyncDBService *m_backSync = nullptr;
    LocalSyncDBService *m_peerSync = nullptr;
    QMap<QString, QString> m_stageTexts;
    QString m_pinWaitText;
    PinAttempts *m_pinAttempts = nullptr;
    QTimer m_pinWaitTick;
};
