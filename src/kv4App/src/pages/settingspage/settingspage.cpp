#include "settingspage.h"

#include "shared/logmessage.h"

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

// A switch written by hand in the settings file arrives as text.
QVariant typedValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return value;
}

// The interface switches: the map stored under "ui_settings", or, as a
// person writes them into the settings file, the keys of its group
// [ui_settings] (isFullscreen=true, useVirtualKeyboard=true).
QVariantMap uiSettings(QSettings &settings)
{
    const QVariant stored = settings.value(QStringLiteral("ui_settings"));
    if (stored.isValid())
        return storedMap(stored);
    QVariantMap map;
    settings.beginGroup(QStringLiteral("ui_settings"));
    for (const QString &key : settings.childKeys())
        map.insert(key, typedValue(settings.value(key)));
    settings.endGroup();
    return map;
}

} // namespace

SettingsPage::SettingsPage(AppEnv *env, QObject *parent) : IPage(env, parent)
{
    QCoreApplication::installTranslator(&m_translator);
    m_uiJson = uiSettings(m_settings);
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
    // Only a language of the list is stored: an empty or unknown code would
    // replace the saved language with nothing.
    const QVariantMap entry = languageEntry(lang);
    if (entry.isEmpty()) {
        KV_LOG(LogWarning, "SettingsPage::setLang", "[UI] op=set_lang status=ignored lang=" << lang);
        return;
    }
    m_currentLang = entry;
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
