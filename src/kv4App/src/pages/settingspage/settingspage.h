#pragma once

#include "pages/ipage.h"

#include <QSettings>
#include <QString>
#include <QTranslator>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The terminal's own user-interface settings, kept in the platform settings
// store of the current user (not in the point database): the colour theme, the
// interface language, applied at once through the application's translator,
// and the screen options.
class SettingsPage : public IPage
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantMap uiJson READ uiJson NOTIFY uiJsonChanged FINAL)
    Q_PROPERTY(QString currentTheme READ currentTheme NOTIFY currentThemeChanged FINAL)
    Q_PROPERTY(QVariantList themeModel READ themeModel NOTIFY themeModelChanged FINAL)
    Q_PROPERTY(QVariantList langModel READ langModel NOTIFY langModelChanged FINAL)
    Q_PROPERTY(QVariantMap currentLang READ currentLang NOTIFY currentLangChanged FINAL)
public:
    explicit SettingsPage(AppEnv *env, QObject *parent = nullptr);
    ~SettingsPage() override;

    QVariantMap uiJson() const { return m_uiJson; }
    QString currentTheme() const { return m_currentTheme; }
    QVariantList themeModel() const { return m_themeModel; }
    QVariantList langModel() const { return m_langModel; }
    QVariantMap currentLang() const { return m_currentLang; }

Q_SIGNALS:
    void uiJsonChanged();
    void currentThemeChanged();
    void themeModelChanged();
    void langModelChanged();
    void currentLangChanged();
    // A new language is installed: every translated text must be evaluated again.
    void retranslateUI();

public Q_SLOTS:
    void setTheme(QString theme);
    void setLang(QString lang);
    void enabled() override {}
    void disabled() override {}

private:
    // The language entry whose "action" is `lang`; an empty map when none is.
    QVariantMap languageEntry(const QString &lang) const;
    void loadTranslation(const QString &lang);

    QVariantMap m_uiJson;
    QString m_currentTheme;
    QVariantList m_themeModel;
    QVariantList m_langModel;
    QVariantMap m_currentLang;
    QSettings m_settings;
    QTranslator m_translator;
};
