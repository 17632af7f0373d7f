#include "settingspage.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

const QString ThemeKey = QStringLiteral("theme");
const QString LangKey = QStringLiteral("lang");
const QString DefaultTheme = QStringLiteral("dark");
const QString SourceLanguage = QStringLiteral("ru_RU");

QVariantMap entry(const QString &name, const QString &action)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("action"), action}};
}

QVariantMap storedMap(const QVariant &value)
{
    return QJsonDocument::fromVariant(value).object().toVariantMap();
}

} // namespace

SettingsPage::SettingsPage(AppEnv *env, QObject *parent) : IPage(env, parent)
{
    QCoreApplication::installTranslator(&m_translator);
    m_uiJson = storedMap(m_settings.value(QStringLiteral("ui_settings")));
    m_themeModel << entry(tr("Светлая"), QStringLiteral("light")) << entry(tr("Темная"), QStringLiteral("dark"));
    m_currentTheme = m_settings.value(ThemeKey, DefaultTheme).toString();
    m_langModel << entry(QStringLiteral("Русский"), QStringLiteral("ru_RU"))
                << entry(QStringLiteral("English"), QStringLiteral("en_US"));
    QString lang = m_settings.value(LangKey, QLocale().name()).toString();
    const QVariantMap found = languageEntry(lang);
    lang = found.isEmpty() ? SourceLanguage : found.value(QStringLiteral("action")).toString();
    loadTranslation(lang);
    m_currentLang = languageEntry(lang);
}

SettingsPage::~SettingsPage() = default;

QVariantMap SettingsPage::languageEntry(const QString &lang) const
{
    for (const QVariant &language : m_langModel) {
        const QVariantMap map = language.toMap();
        if (map.value(QStringLiteral("action")) == QVariant(lang))
            return map;
    }
    return {};
}

void SettingsPage::loadTranslation(const QString &lang)
{
    // Nothing is reported when the file is missing: the texts stay in Russian.
    (void)m_translator.load(QLocale(), QStringLiteral(":/i18n/%1.qm").arg(lang), QString(), QString(), QString());
}

void SettingsPage::setTheme(QString theme)
{
    m_currentTheme = theme;
    m_settings.setValue(ThemeKey, theme);
    Q_EMIT currentThemeChanged();
}

void SettingsPage::setLang(QString lang)
{
    m_currentLang = languageEntry(lang);
    Q_EMIT currentLangChanged();
    m_settings.setValue(LangKey, lang);
    if (lang == SourceLanguage) {
        QCoreApplication::removeTranslator(&m_translator);
    } else {
        loadTranslation(lang);
        QCoreApplication::installTranslator(&m_translator);
    }
    Q_EMIT retranslateUI();
}
