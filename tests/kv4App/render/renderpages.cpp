// Renders every page and dialog of the road from the real main window,
// walked with real keys and touches against the back-office emulator, to PNG
// files: renderpages [--fullscreen] [--theme dark|light] <dir>. With
// --fullscreen the window fills its screen as a kiosk's does, otherwise it is
// 1280 x 800. Run it on a real GL context (scripts/render-pages runs it on an
// X server of its own, scripts/with-display), since the graphical effects
// draw nothing offscreen.

#include "roadfixture.h"

#include "buildsettings.h"
#include "fakelocaltransport.h"
#include "fontfallback.h"
#include "servicemenucode.h"
#include "shared/monotonicnow.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

class PageShots
{
public:
    PageShots(RoadFixture &road, QString dir, QSize size) : road(road), dir(std::move(dir)), size(size) {}

    // Lets the screen come to rest, then saves it as <dir>/<name>.png.
    bool shot(const QString &name)
    {
        QTest::qWait(900);
        const QImage image = road.window->grabWindow();
        const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            qWarning("could not grab or save %s", qPrintable(path));
            return false;
        }
        qInfo("%s", qPrintable(path));
        return true;
    }

    bool fail(const char *what)
    {
        qWarning("the road stopped: %s", what);
        return false;
    }

    bool walk()
    {
        if (!road.load(size) || !road.settledOn("main.auth_page") || !shot(QStringLiteral("01-sign-in")))
            return fail("sign-in page");
        if (!registrationNotice())
            return false;
        if (!keyboardDialog())
            return false;
        // The back office answers slowly, so the loading page stays long enough to be seen.
        road.office->emulator().addFault(QStringLiteral("/v2/sync-db"), BackOfficeEmulator::Fault::delay(5000));
        road.key(Qt::Key_Return, Qt::NoModifier);
        if (!road.settledOn("main.loading_page") || !shot(QStringLiteral("03-loading")))
            return fail("loading page");
        // Offline before the first synchronisation has ended: the page says
        // why it waits; back online, the answer under way brings the data.
        road.shell.env().isOnline.set(false);
        if (!shot(QStringLiteral("03b-loading-offline")))
            return fail("loading page offline");
        road.shell.env().isOnline.set(true);
        if (!road.lockPageReady() || !shot(QStringLiteral("04-lock")))
            return fail("lock page");
        if (!wrongCode())
            return false;
        road.typePin(QStringLiteral("2222"));
        if (!road.settledOn("main.orders_page") || !shot(QStringLiteral("05-orders-all")))
            return fail("orders page");
        if (!connectionPopup() || !hints())
            return false;
        road.key(Qt::Key_Slash);
        if (!road.settledOn("main.ready_orders_page") || !shot(QStringLiteral("06-orders-ready")))
            return fail("ready page");
        road.key(Qt::Key_Slash);
        if (!road.settledOn("main.preparing_orders_page") || !shot(QStringLiteral("07-orders-preparing")))
            return fail("preparing page");
        road.key(Qt::Key_Slash);
        return settings() && serviceMenu() && support();
    }

private:
    // The sign-in's answer once a new terminal's registration request has
    // gone, as the page shows it; then cleared for the sign-in.
    bool registrationNotice()
    {
        QObject *page = road.object("main.auth_page");
        QMetaObject::invokeMethod(page, "showStatus", Q_ARG(QString, QStringLiteral("Запрос на регистрацию отправлен")));
        if (!shot(QStringLiteral("01b-sign-in-registration-sent")))
            return false;
        QMetaObject::invokeMethod(page, "showStatus", Q_ARG(QString, QStringLiteral("Запрос на регистрацию уже отправлен")));
        if (!shot(QStringLiteral("01c-sign-in-registration-pending")))
            return false;
        QMetaObject::invokeMethod(page, "showStatus", Q_ARG(QString, QString()));
        return true;
    }

    // A wrong PIN, shown while it is shaken away (the numpad where it stood);
    // then the page is ready for the next code.
    bool wrongCode()
    {
        QObject *shake = road.child("main.block_page", "codeShake");
        road.typePin(QStringLiteral("9999"));
        if (!QTest::qWaitFor([&] { return shake->property("running").toBool(); }) || !shot(QStringLiteral("04b-lock-wrong-code")))
            return fail("wrong code");
        if (!QTest::qWaitFor([&] { return !shake->property("running").toBool(); }))
            return fail("wrong code shaken away");
        return true;
    }

    bool keyboardDialog()
    {
        QQmlComponent component(&road.engine);
        component.setData("import QtQml\nimport kv4App\nQtObject { property QtObject settings: UiSettings }\n",
                          QUrl(QStringLiteral("qrc:/uisettingsprobe.qml")));
        std::unique_ptr<QObject> probe(component.create());
        QObject *ui = probe ? probe->property("settings").value<QObject *>() : nullptr;
        if (!ui)
            return fail("the interface settings");
        ui->setProperty("useVirtualKeyboard", true);
        road.touch(road.item("main.auth_page", "textInputField"));
        QObject *keyboard = road.object("main.keyboard_dialog");
        if (!QTest::qWaitFor([&] { return keyboard->property("opened").toBool(); }))
            return fail("keyboard dialog");
        auto *area = keyboard->property("keyboardArea").value<QQuickItem *>();
        area->forceActiveFocus();
        for (const char letter : {'d', 'e', 'm', 'o'})
            QTest::keyClick(road.window, letter);
        if (!shot(QStringLiteral("02-keyboard-dialog")))
            return false;
        // "Ввод" hands the text to the field; Enter through the hot keys signs in.
        QTest::keyClick(road.window, Qt::Key_Return);
        const bool closed = QTest::qWaitFor([&] { return !keyboard->property("visible").toBool(); });
        ui->setProperty("useVirtualKeyboard", false);
        return closed || fail("keyboard dialog closing");
    }

    bool settings()
    {
        road.key(Qt::Key_Asterisk);
        road.key(Qt::Key_Slash);
        road.key(Qt::Key_Slash);
        road.key(Qt::Key_Enter);
        if (!road.settledOn("main.settings_page"))
            return fail("settings page");
        road.touch(road.item("main.settings_page", "setting_open_theme"));
        if (!shot(QStringLiteral("08-settings-theme")))
            return false;
        road.touch(road.item("main.settings_page", "setting_open_language"));
        if (!shot(QStringLiteral("09-settings-language")))
            return false;
        peerProblem();
        road.touch(road.item("main.settings_page", "setting_open_mqtt"));
        if (!shot(QStringLiteral("09b-settings-devices")))
            return false;
        QTest::keyClick(road.window, Qt::Key_Backspace);
        return road.settledOn("main.orders_page") || fail("back to the orders");
    }

    // The point's other terminals, as the peer synchronisation would report
    // them: two configured (one heard from, the master), one only heard from.
    void peerTerminals()
    {
        LocalDeviceModel *devices = road.shell.core->localSync()->deviceModel();
        if (devices->rowCount() > 0)
            return;
        const auto heard = [](const char *name, const char *type, int id, bool master, int age) {
            LocalDevice device = reportedDevice(QString::fromUtf8(name), QStringLiteral("pk-%1").arg(id),
                                                QLatin1String(type), id, master);
            device.lastHeartbeat -= age;
            device.heardAtMs = monotonicNowMs() - qint64(age) * 1000;
            return device;
        };
        LocalDevice kitchen = heard("Кухня", "kitchen", 7, false, 0);
        LocalDevice till = heard("Касса у входа", "terminal", 8, false, 0);
        for (LocalDevice *configured : {&kitchen, &till}) {
            configured->uuid.clear();
            configured->lastHeartbeat = 0;
            configured->heardAtMs = 0;
        }
        devices->setTerminals({kitchen, till});
        devices->onHeartbeat(heard("Кухня", "kitchen", 7, true, 3));
        devices->onHeartbeat(heard("Очередь", "queue", 12, false, 17));
    }

    // A problem that keeps a peer unheard, as the peer synchronisation would
    // report it: the till's clock 11 minutes apart.
    void peerProblem()
    {
        road.shell.core->localSync()->health()->report(PeerSyncHealth::Cause::ClockApart, QStringLiteral("pk-8"));
    }

    bool connectionPopup()
    {
        peerTerminals();
        peerProblem();
        QObject *header = road.object("main.header");
        road.touch(itemNamed(header, QStringLiteral("statusConnect")));
        QObject *popup = header->property("popupConnect").value<QObject *>();
        if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); })
            || !shot(QStringLiteral("05b-connection-popup")))
            return fail("connection popup");
        QMetaObject::invokeMethod(popup, "close");
        return QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }) || fail("connection popup closing");
    }

    // The hot-key hints over the header and the cards: Backspace held, and
    // held again to end them.
    bool hints()
    {
        const auto hold = [this](bool autoRepeat, QEvent::Type type) {
            QKeyEvent event(type, Qt::Key_Backspace, Qt::NoModifier, QString(), autoRepeat);
            QCoreApplication::sendEvent(road.window, &event);
        };
        // Held until the hint mode switches, then let go and over.
        const auto holdBackspace = [&] {
            const bool on = road.window->property("isToolTipsOpened").toBool();
            hold(false, QEvent::KeyPress);
            hold(true, QEvent::KeyPress);
            const bool switched =
                QTest::qWaitFor([&] { return road.window->property("isToolTipsOpened").toBool() != on; });
            hold(false, QEvent::KeyRelease);
            QObject *keys = road.object("main.hot_keys");
            return QTest::qWaitFor([&] { return !keys->property("backSpaceHeld").toBool(); }) && switched;
        };
        if (!holdBackspace() || !road.window->property("isToolTipsOpened").toBool() || !shot(QStringLiteral("05c-hints")))
            return fail("hints");
        return (holdBackspace() && !road.window->property("isToolTipsOpened").toBool()) || fail("hints off");
    }

    bool serviceMenu()
    {
        auto *counter = road.object("main.header")->findChild<QQuickItem *>(QStringLiteral("logoClickCounter"));
        if (!counter)
            return fail("the header's logo");
        for (int tap = 0; tap < 5; ++tap)
            road.touch(counter);
        QObject *menu = road.object("main.secret_menu");
        if (!QTest::qWaitFor([&] { return menu->property("opened").toBool(); }) || !shot(QStringLiteral("10-service-menu-code")))
            return fail("service menu");
        auto *content = menu->property("contentItem").value<QQuickItem *>();
        QQuickItem *numpad = itemNamed(content, QStringLiteral("secretMenu.numpad"));
        if (!numpad)
            return fail("service menu numpad");
        const QString code = ServiceMenuCode::codeFor(QDate::currentDate(), QByteArrayLiteral(KV_SERVICE_MENU_SECRET));
        for (const QChar digit : code)
            road.touch(itemNamed(numpad, QStringLiteral("numpadKey_") + digit));
        if (!QTest::qWaitFor([&] { return menu->property("isCodeAccepted").toBool(); })
            || !shot(QStringLiteral("11-service-menu-options")))
            return fail("service menu options");
        QMetaObject::invokeMethod(menu, "close");
        return QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }) || fail("service menu closing");
    }

    bool support()
    {
        road.key(Qt::Key_Asterisk);
        road.key(Qt::Key_Slash);
        road.key(Qt::Key_Enter);
        QObject *dialog = road.object("main.support_dialog");
        if (!QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }) || !shot(QStringLiteral("12-support")))
            return fail("support dialog");
        road.touch(road.item("main.support_dialog", "supportRemoveAll"));
        QObject *answer = road.child("main.support_dialog", "supportAnswerDialog");
        if (!QTest::qWaitFor([&] { return answer->property("opened").toBool(); })
            || !shot(QStringLiteral("13-support-removal-countdown")))
            return fail("support removal");
        return true;
    }

    RoadFixture &road;
    QString dir;
    QSize size;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FontFallback::useInterfaceFonts();
    QStringList args = app.arguments().mid(1);
    const bool fullScreen = args.removeAll(QStringLiteral("--fullscreen")) > 0;
    QString theme = QStringLiteral("dark");
    if (const qsizetype at = args.indexOf(QStringLiteral("--theme")); at >= 0 && at + 1 < args.size()) {
        theme = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.size() != 1) {
        qWarning("usage: renderpages [--fullscreen] [--theme dark|light] <dir>");
        return 2;
    }
    const QString dir = args.first();
    QDir().mkpath(dir);
    QTemporaryDir settingsDir;
    prepareShellTests(settingsDir);
    QSettings settings;
    settings.setValue(QStringLiteral("theme"), theme);
    if (fullScreen)
        settings.setValue(QStringLiteral("ui_settings"), QVariantMap{{QStringLiteral("isFullscreen"), true}});
    settings.sync();
    RoadFixture road;
    return PageShots(road, dir, fullScreen ? QSize() : QSize(1280, 800)).walk() ? 0 : 1;
}
