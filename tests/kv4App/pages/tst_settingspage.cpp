// The settings page object: theme and language kept in the platform settings
// store (a temporary one here), and the language switch.

#include "appcore/appenv.h"
#include "pages/settingspage/settingspage.h"
#include "testcaseregistry.h"

#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts the language-change events the application receives.
class LanguageChanges : public QObject
{
public:
    // Grows for as long as the filter is installed; one object serves one test row.
    int count = 0;
    // A filter on the application object sees events sent to objects throughout the application,
    // so LanguageChange is picked out by type.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++count;
        // False passes the event on, so counting it does not keep it from its receiver.
        return false;
    }
};

// The shape of an item in the theme and language lists: a title to show and, under "action", the
// code that is stored.
QVariantMap entry(const QString &name, const QString &action)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("action"), action}};
}

} // namespace

// Each test builds its own environment and page over a store that init() has emptied. Values to be
// read are stored before the page is created, and results are read back through a separate
// QSettings object, so the tests check the store and not just the page's memory.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QSettings objects made without arguments find their file by these two names, so both
        // must be set before the first one is created.
        QCoreApplication::setOrganizationName(QStringLiteral("Korvantis"));
        QCoreApplication::setApplicationName(QStringLiteral("Korvantis Package"));
        // Sends the user's settings into the temporary folder. It affects only QSettings objects
        // created afterwards, so it has to run before init().
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    void init()
    {
        QSettings().clear();
        // The default locale belongs to the whole process, so an English or German one set by an
        // earlier row would otherwise carry over.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void emptyStoreGivesTheDefaults_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("lang");
        QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << "ru_RU";
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "en_US";
        // A system language that the page does not offer falls back to Russian.
        QTest::newRow("other") << QLocale(QLocale::German, QLocale::Germany) << "ru_RU";
    }

    void emptyStoreGivesTheDefaults()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, lang);
        // Set before the page is created, because with no stored language the page goes by the
        // locale.
        QLocale::setDefault(locale);
        AppEnv env;
        SettingsPage page(&env);
        QCOMPARE(page.currentTheme(), QStringLiteral("dark"));
        QCOMPARE(page.currentLang().value("action").toString(), lang);
        QVERIFY(page.uiJson().isEmpty());
        QCOMPARE(page.themeModel(), QVariantList({entry("Светлая", "light"), entry("Темная", "dark")}));
        QCOMPARE(page.langModel(), QVariantList({entry("Русский", "ru_RU"), entry("English", "en_US")}));
    }

    void storedValuesAreRead()
    {
        QSettings store;
        store.setValue(QStringLiteral("theme"), QStringLiteral("light"));
        store.setValue(QStringLiteral("lang"), QStringLiteral("en_US"));
        store.setValue(QStringLiteral("ui_settings"), QVariantMap{{"isFullscreen", true}});
        // Writes the values out before the page is created.
        store.sync();
        AppEnv env;
        SettingsPage page(&env);
        QCOMPARE(page.currentTheme(), QStringLiteral("light"));
        QCOMPARE(page.currentLang(), entry("English", "en_US"));
        QCOMPARE(page.uiJson().value("isFullscreen").toBool(), true);
    }

    // The switches of a touch terminal as a person writes them into the
    // settings file: the group [ui_settings] with text values.
    void uiSettingsWrittenByHandAreRead()
    {
        // The path is asked from QSettings itself, so the text lands in the file the page will
        // read.
        const QString path = QSettings().fileName();
        QSettings().clear();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // In a settings file a group name becomes a key prefix, as in ui_settings/isFullscreen,
        // and the values are plain text. The page has to gather the group into one map and turn
        // "true" and "1" into booleans, while other text stays a string.
        file.write("[ui_settings]\nisFullscreen=true\nuseVirtualKeyboard=1\nother=text\n");
        file.close();
        AppEnv env;
        SettingsPage page(&env);
        QCOMPARE(page.uiJson().value("isFullscreen"), QVariant(true));
        QCOMPARE(page.uiJson().value("useVirtualKeyboard"), QVariant(true));
        QCOMPARE(page.uiJson().value("other"), QVariant(QStringLiteral("text")));
        // Takes the handwritten file away, so the next test does not start from it.
        QFile::remove(path);
    }

    void unknownStoredLanguageFallsBackWithoutRewriting()
    {
        QSettings().setValue(QStringLiteral("lang"), QStringLiteral("de_DE"));
        AppEnv env;
        SettingsPage page(&env);
        QCOMPARE(page.currentLang(), entry("Русский", "ru_RU"));
        // The fallback applies to what the page shows; the stored code is left as it was.
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("de_DE"));
    }

    void settingALanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QVariantMap>("current");
        // Counts the events that reach the application, separately from the page's own signals:
        // none for English here, one for Russian.
        QTest::addColumn<int>("languageChanges");
        QTest::newRow("English") << "en_US" << entry("English", "en_US") << 0;
        QTest::newRow("Russian drops the translator") << "ru_RU" << entry("Русский", "ru_RU") << 1;
    }

    // A code outside the list, the empty one included, changes nothing: the
    // saved language stays stored and in force.
    void aLanguageOutsideTheListIsRefused_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown") << "xx_XX";
    }

    void aLanguageOutsideTheListIsRefused()
    {
        QFETCH(QString, lang);
        // English is stored first because Russian is the default here: a refused code that wrongly
        // reset the language would then show.
        QSettings().setValue(QStringLiteral("lang"), QStringLiteral("en_US"));
        AppEnv env;
        SettingsPage page(&env);
        QSignalSpy currentChanged(&page, &SettingsPage::currentLangChanged);
        QSignalSpy retranslate(&page, &SettingsPage::retranslateUI);
        page.setLang(lang);
        QCOMPARE(page.currentLang(), entry("English", "en_US"));
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("en_US"));
        QCOMPARE(currentChanged.size(), 0);
        QCOMPARE(retranslate.size(), 0);
    }

    void settingALanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QVariantMap, current);
        QFETCH(int, languageChanges);
        AppEnv env;
        SettingsPage page(&env);
        QSignalSpy currentChanged(&page, &SettingsPage::currentLangChanged);
        QSignalSpy retranslate(&page, &SettingsPage::retranslateUI);
        LanguageChanges changes;
        // Installed only around setLang(), so events caused by building the page are not counted.
        QCoreApplication::instance()->installEventFilter(&changes);
        page.setLang(lang);
        QCoreApplication::instance()->removeEventFilter(&changes);

        QCOMPARE(page.currentLang(), current);
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), lang);
        // Holds for the Russian row too, where the language set is the one already in force: the
        // page announces it all the same.
        QCOMPARE(currentChanged.size(), 1);
        QCOMPARE(retranslate.size(), 1);
        QCOMPARE(changes.count, languageChanges);
        // translate() returns the source text when no installed translator has an entry for it,
        // and the source texts are Russian.
        QCOMPARE(QCoreApplication::translate("SettingsPage", "Темная"), QStringLiteral("Темная"));
    }

    void settingAThemeAlwaysStoresAndAnnounces()
    {
        AppEnv env;
        SettingsPage page(&env);
        QSignalSpy changed(&page, &SettingsPage::currentThemeChanged);
        // "dark" is already the default, yet setting it counts as a change.
        page.setTheme(QStringLiteral("dark"));
        // The theme is not checked against themeModel(), unlike a language against its list:
        // "neon" is stored and announced.
        page.setTheme(QStringLiteral("neon"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(page.currentTheme(), QStringLiteral("neon"));
        QCOMPARE(QSettings().value(QStringLiteral("theme")).toString(), QStringLiteral("neon"));
    }

private:
    // Lives as long as the test object, so the folder exists for all tests and is deleted with it.
    QTemporaryDir settingsDir;
};

KV_TEST_GUILESS_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
