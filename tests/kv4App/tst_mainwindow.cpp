// The main window driven by keys as the operator drives it: key events go to
// the real window, the hot-key receiver turns them into signals, the window
// routes them to the page on top, the header or the support dialog, and the
// order pages move orders on through the real "change_order_status_action"
// into the point database.

#include "fastanimationclock.h"
#include "testcaseregistry.h"
#include "windowfixture.h"

#include "fontfallback.h"
#include "registeredflow.h"
#include "servicemenucode.h"
#include "buildsettings.h"

#include <QDate>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fonts the program draws with: the header's widths are measured in them.
    void initTestCase()
    {
        prepareShellTests(settingsDir);
        FontFallback::useInterfaceFonts();
        animations.install();
    }

    void cleanupTestCase() { animations.uninstall(); }

    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        for (int number = 1; number <= 7; ++number)
            orders << fixture->order(number, {QStringLiteral("ready"), QStringLiteral("ready")});
        QVERIFY(fixture->load(7, QSize(1280, 776)));
    }

    void cleanup()
    {
        fixture.reset();
        orders.clear();
    }

    void headerShowsOnlyAboveTheLockPage()
    {
        QObject *header = fixture->object("main.header");
        QCOMPARE(fixture->depth(), 1);
        QVERIFY(!header->property("visible").toBool());
        QVERIFY(fixture->showOrders());
        QCOMPARE(fixture->depth(), 4);
        QVERIFY(header->property("visible").toBool());
        QCOMPARE(header->property("allPages").toInt(), 3);
        QCOMPARE(header->property("allOrdersCount").toInt(), 7);
    }

    void digitsSelectCardsAndEnterMovesTheOrderOn()
    {
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        fixture->key(Qt::Key_1);
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
        fixture->key(Qt::Key_3, Qt::NoModifier);
        QCOMPARE(page->property("selectedIndex").toInt(), 2);
        fixture->key(Qt::Key_3);
        QCOMPARE(page->property("selectedIndex").toInt(), -1);
        QVERIFY(page->property("selectedItem").value<QObject *>() == nullptr);

        // Only three cards are in view: a larger digit changes nothing.
        fixture->key(Qt::Key_2);
        fixture->key(Qt::Key_9);
        QCOMPARE(page->property("selectedIndex").toInt(), 1);

        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(storedStatus(orders.at(1)), QStringLiteral("packaged"));
        QCOMPARE(storedStatus(orders.at(0)), QStringLiteral("created"));
        // The card follows the board's reload; Enter again gives the order out.
        QObject *view = page->findChild<QObject *>(QStringLiteral("ordersView"));
        QTRY_COMPARE(cardAt(view, 1)->property("statusName").toString(), QStringLiteral("packaged"));
        QVERIFY(fixture->shell.moveSettled(orders.at(1)));
        fixture->key(Qt::Key_Return, Qt::NoModifier);
        QTRY_COMPARE(storedStatus(orders.at(1)), QStringLiteral("given"));
    }

    void enterWithoutSelectionDoesNothing()
    {
        QVERIFY(fixture->showOrders());
        fixture->key(Qt::Key_Enter);
        QTest::qWait(50); // a negative check: no order moves
        QCoreApplication::processEvents();
        for (const QString &uuid : std::as_const(orders))
            QCOMPARE(storedStatus(uuid), QStringLiteral("created"));
    }

    void plusAndMinusPageOrScrollTheSelectedCard()
    {
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        QObject *view = page->findChild<QObject *>(QStringLiteral("ordersView"));
        QCOMPARE(page->property("viewMaxVisibleCount").toInt(), 3);
        const QList<std::pair<Qt::Key, int>> steps = {
            {Qt::Key_Plus, 3}, {Qt::Key_Plus, 6}, {Qt::Key_Plus, 6}, {Qt::Key_Minus, 3}, {Qt::Key_Minus, 0}};
        for (const auto &[key, index] : steps) {
            fixture->key(key);
            QCOMPARE(view->property("currentIndex").toInt(), index);
            QCOMPARE(page->property("currentPage").toInt(), index / 3 + 1);
        }
        fixture->key(Qt::Key_Equal, Qt::NoModifier);
        QCOMPARE(page->property("currentPage").toInt(), 2);

        // With a card chosen plus and minus stay on the page.
        fixture->key(Qt::Key_1);
        QCOMPARE(page->property("selectedIndex").toInt(), 3);
        fixture->key(Qt::Key_Plus);
        fixture->key(Qt::Key_Minus, Qt::NoModifier);
        QCOMPARE(view->property("currentIndex").toInt(), 3);
        fixture->key(Qt::Key_1);
        fixture->key(Qt::Key_Minus);
        QCOMPARE(view->property("currentIndex").toInt(), 0);
    }

    void slashStepsTheToolBarThroughTheOrderPages()
    {
        QVERIFY(fixture->showOrders());
        for (const char *page : {"main.ready_orders_page", "main.preparing_orders_page", "main.orders_page"}) {
            fixture->key(Qt::Key_Slash);
            QVERIFY2(fixture->settledOn(page), page);
            QCOMPARE(fixture->depth(), 4);
        }
    }

    void asteriskOpensTheMenuAndEnterChoosesItsEntry()
    {
        QVERIFY(fixture->showOrders());
        QObject *header = fixture->object("main.header");
        QObject *support = fixture->object("main.support_dialog");
        QObject *page = fixture->object("main.orders_page");
        fixture->key(Qt::Key_1);
        QCOMPARE(page->property("selectedIndex").toInt(), 0);

        fixture->key(Qt::Key_Asterisk);
        QTRY_VERIFY(header->property("isPopupOpened").toBool());
        // "/" steps the menu's highlight, not the tool bar.
        fixture->key(Qt::Key_Slash);
        QCOMPARE(fixture->top(), page);
        fixture->key(Qt::Key_Enter);
        QTRY_VERIFY(support->property("opened").toBool());
        QTRY_VERIFY(!header->property("isPopupOpened").toBool());
        QCoreApplication::processEvents();
        QCOMPARE(storedStatus(orders.at(0)), QStringLiteral("created"));

        // The support dialog holds the keys: "*" opens no menu under it, and
        // Backspace closes the dialog.
        fixture->key(Qt::Key_Asterisk);
        QVERIFY(fixture->drawn());
        QVERIFY(!header->property("isPopupOpened").toBool());
        fixture->shortBackspace();
        QTRY_VERIFY(!support->property("visible").toBool());
        fixture->shortBackspace();
        QCOMPARE(fixture->top(), page);
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
    }

    // Touches inside the support panel leave its close key with the window: a
    // short Backspace closes the panel, also after the removal's confirmation
    // was opened and cancelled by touch (the focus would fall back on the
    // panel's button), and the digits reach the page again.
    void backspaceClosesTheSupportPanelAfterTouchesInside()
    {
        QVERIFY(fixture->showOrders());
        QObject *support = fixture->object("main.support_dialog");
        QObject *page = fixture->object("main.orders_page");
        for (const bool confirmation : {false, true}) {
            fixture->key(Qt::Key_Asterisk);
            QObject *menu = fixture->object("main.header")->findChild<QObject *>(QStringLiteral("headerMenu"));
            QTRY_VERIFY(menu->property("opened").toBool());
            QVERIFY(fixture->drawn());
            fixture->touch(itemNamed(menu->property("contentItem").value<QQuickItem *>(), QStringLiteral("popupRow0")));
            QTRY_VERIFY(support->property("opened").toBool());
            auto *widget = support->property("contentItem").value<QQuickItem *>();
            fixture->touch(itemNamed(widget, QStringLiteral("supportTitle")));
            fixture->touch(itemNamed(widget, QStringLiteral("supportPhone")));
            if (confirmation) {
                fixture->touch(itemNamed(widget, QStringLiteral("supportRemoveAll")));
                QObject *answer = widget->findChild<QObject *>(QStringLiteral("supportAnswerDialog"));
                QTRY_VERIFY(answer->property("opened").toBool());
                fixture->touch(itemNamed(answer->property("contentItem").value<QQuickItem *>(), QStringLiteral("rejectButton")));
                QTRY_VERIFY(!answer->property("visible").toBool());
            }
            QVERIFY(support->property("opened").toBool());
            fixture->shortBackspace();
            QTRY_VERIFY(!support->property("visible").toBool());
        }
        fixture->key(Qt::Key_1);
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
    }

    // The header, and its menu with "Настройки", belongs to the pages behind
    // the PIN lock: "*" on the lock page opens nothing, so no menu entry
    // leads past the lock.
    void asteriskOnTheLockPageOpensNoMenu()
    {
        QVERIFY(fixture->showOrders());
        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOn("main.block_page"));
        QObject *header = fixture->object("main.header");
        fixture->key(Qt::Key_Asterisk);
        QCoreApplication::processEvents();
        QVERIFY(!header->property("isPopupOpened").toBool());
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Enter);
        QVERIFY(fixture->settledOn("main.block_page"));
        QCOMPARE(fixture->depth(), 3);
    }

    // "Экран сборки" in the settings' menu returns to the order page the
    // settings were opened from, also when that is the ready page.
    void packageEntryReturnsToTheOrderPageBelow()
    {
        QVERIFY(fixture->showOrders());
        fixture->key(Qt::Key_Slash);
        QVERIFY(fixture->settledOn("main.ready_orders_page"));
        QObject *header = fixture->object("main.header");
        QMetaObject::invokeMethod(header, "settingsClicked");
        QVERIFY(fixture->settledOn("main.settings_page"));
        QMetaObject::invokeMethod(header, "packgeClicked");
        QVERIFY(fixture->settledOn("main.ready_orders_page"));
        QCOMPARE(fixture->depth(), 4);
        QMetaObject::invokeMethod(header, "packgeClicked");
        QCOMPARE(fixture->depth(), 4);
    }

    // The lock button leaves the order pages as 0 does: after the next
    // sign-in the all-orders page shows under the first tab, also when the
    // counts change, and "/" steps on from there.
    void lockButtonAndSignInStartOnTheFirstTab()
    {
        QVERIFY(fixture->showOrders());
        QObject *header = fixture->object("main.header");
        QObject *toolBar = header->property("toolBar").value<QObject *>();
        fixture->key(Qt::Key_Slash);
        QVERIFY(fixture->settledOn("main.ready_orders_page"));
        QCOMPARE(toolBar->property("currentIndex").toInt(), 1);

        fixture->touch(header->findChild<QQuickItem *>(QStringLiteral("lockButton")));
        QVERIFY(fixture->settledOn("main.block_page"));
        QMetaObject::invokeMethod(fixture->object("main.block_page"), "userSigned");
        QVERIFY(fixture->settledOn("main.orders_page"));
        QCOMPARE(toolBar->property("currentIndex").toInt(), 0);

        orders << fixture->order(8, {QStringLiteral("ready")});
        Q_EMIT fixture->shell.env().tablesChanged({QStringLiteral("order")});
        QTRY_COMPARE(header->property("allOrdersCount").toInt(), 8);
        QCOMPARE(toolBar->property("currentIndex").toInt(), 0);
        fixture->key(Qt::Key_Slash);
        QVERIFY(fixture->settledOn("main.ready_orders_page"));
        QCOMPARE(toolBar->property("currentIndex").toInt(), 1);
    }

    // A touched setting takes its click and leaves the keys with the window:
    // a short Backspace still goes back.
    void touchedSettingLeavesBackspaceWorking()
    {
        QVERIFY(fixture->showOrders());
        QObject *header = fixture->object("main.header");
        QMetaObject::invokeMethod(header, "settingsClicked");
        QVERIFY(fixture->settledOn("main.settings_page"));
        SettingsPage *settings = fixture->shell.core->settingsPage();
        const QString theme = settings->currentTheme();
        auto *page = qobject_cast<QQuickItem *>(fixture->object("main.settings_page"));
        fixture->touch(itemNamed(page, QStringLiteral("setting_open_theme")));
        // The choices are made by a list view: they are items of the page, not its children.
        QQuickItem *other = nullptr;
        QList<QQuickItem *> items{page};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            items << item->childItems();
            if (QByteArray(item->metaObject()->className()).contains("RadioButton") && !item->property("checked").toBool())
                other = item;
        }
        QVERIFY(other);
        fixture->touch(other);
        QTRY_VERIFY(settings->currentTheme() != theme);
        QVERIFY(fixture->object("main.hot_keys")->property("activeFocus").toBool());
        fixture->shortBackspace();
        QVERIFY(fixture->settledOn("main.orders_page"));
        settings->setTheme(theme);
    }

    void settingsEntryAndShortBackspaceBack()
    {
        QVERIFY(fixture->showOrders());
        fixture->key(Qt::Key_Asterisk);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Enter);
        QVERIFY(fixture->settledOn("main.settings_page"));
        QCOMPARE(fixture->depth(), 5);
        // No tool bar over the settings page.
        fixture->key(Qt::Key_Slash);
        QCOMPARE(fixture->top(), fixture->object("main.settings_page"));
        fixture->shortBackspace();
        QVERIFY(fixture->settledOn("main.orders_page"));
        QCOMPARE(fixture->depth(), 4);
    }

    // With the hints on, no hint covers a text, at every screen size: a card's "Enter" stands clear of "Собрать" and
    // "Выдать", its number clear of the card's header, the header's hints
    // clear of the header's texts.
    void noHintCoversAText_data() { screenSizes(); }

    void noHintCoversAText()
    {
        QFETCH(QSize, size);
        fixture->window->resize(size);
        QVERIFY(fixture->showOrders());
        // The first card's order packaged: its button reads "Выдать", the next ones "Собрать".
        QObject *page = fixture->object("main.orders_page");
        fixture->key(Qt::Key_1);
        fixture->key(Qt::Key_Enter);
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
        QTRY_COMPARE(storedStatus(orders.at(0)), QStringLiteral("packaged"));
        QTRY_VERIFY2(shownTexts({}).contains(QStringLiteral("Выдать")), qPrintable(shownTexts({}).join('|')));
        fixture->holdBackspace();
        QVERIFY(fixture->window->property("isToolTipsOpened").toBool());
        QVERIFY(fixture->drawn());

        const QList<Hint> hints = shownHintAreas();
        QStringList shown;
        QList<QQuickItem *> areas;
        for (const Hint &hint : hints) {
            shown << hint.text;
            areas << hint.area;
        }
        QVERIFY2(shown.contains(QStringLiteral("Enter")) && shown.contains(QStringLiteral("0")), qPrintable(shown.join(' ')));
        const QList<QQuickItem *> texts = textItems(areas);
        QVERIFY(shownTexts(areas).contains(QStringLiteral("Выдать")) && shownTexts(areas).contains(QStringLiteral("Собрать")));
        QStringList covered;
        for (const Hint &hint : hints) {
            const QRectF area = hint.area->mapRectToScene(QRectF(0, 0, hint.area->width(), hint.area->height()));
            for (QQuickItem *text : texts) {
                if (visibleArea(text).intersects(area))
                    covered << QStringLiteral("%1 over \"%2\"").arg(hint.text, text->property("text").toString());
            }
        }
        QCOMPARE(covered, QStringList());
    }

    void heldBackspaceSwitchesTheHints()
    {
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        QObject *hotKeys = fixture->object("main.hot_keys");
        fixture->holdBackspace();
        QVERIFY(fixture->window->property("isToolTipsOpened").toBool());
        QVERIFY(page->property("isPageToolTipsOpened").toBool());
        QVERIFY(hotKeys->property("hintsOn").toBool());
        QVERIFY(hintOfZero()->property("visible").toBool());

        // An order page that comes on top in hint mode shows its hints.
        fixture->key(Qt::Key_Slash);
        QVERIFY(fixture->settledOn("main.ready_orders_page"));
        QVERIFY(!page->property("isPageToolTipsOpened").toBool());
        QVERIFY(fixture->object("main.ready_orders_page")->property("isPageToolTipsOpened").toBool());

        fixture->holdBackspace();
        QVERIFY(!fixture->window->property("isToolTipsOpened").toBool());
        QVERIFY(!fixture->object("main.ready_orders_page")->property("isPageToolTipsOpened").toBool());
        QVERIFY(!hotKeys->property("hintsOn").toBool());
        QTRY_VERIFY(!hintOfZero()->property("visible").toBool());
    }

    // The hint mode follows how long Backspace is held, not the repeats the
    // platform sends: 20 holds, their repeats marked, unmarked (release and
    // press pairs) or absent, switch it 20 times; each hold's first press is
    // one short Backspace, which changes nothing on an order page.
    void twentyHoldsSwitchTheHintsTwentyTimes()
    {
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        QSignalSpy switched(fixture->window, SIGNAL(isToolTipsOpenedChanged()));
        for (int hold = 0; hold < 20; ++hold) {
            const bool before = fixture->window->property("isToolTipsOpened").toBool();
            fixture->send(QEvent::KeyPress, Qt::Key_Backspace, false);
            QElapsedTimer held;
            held.start();
            while (fixture->window->property("isToolTipsOpened").toBool() == before && held.elapsed() < 5000) {
                QTest::qWait(40);
                const bool marked = hold % 3 == 0;
                if (hold % 3 == 2)
                    continue;
                fixture->send(QEvent::KeyRelease, Qt::Key_Backspace, marked);
                fixture->send(QEvent::KeyPress, Qt::Key_Backspace, marked);
            }
            // Held on a while longer: the repeats switch nothing more.
            for (int repeat = 0; repeat < 3; ++repeat) {
                fixture->send(QEvent::KeyRelease, Qt::Key_Backspace, hold % 3 == 0);
                fixture->send(QEvent::KeyPress, Qt::Key_Backspace, hold % 3 == 0);
            }
            fixture->send(QEvent::KeyRelease, Qt::Key_Backspace, false);
            QVERIFY(fixture->backspaceOver());
            QCOMPARE(fixture->window->property("isToolTipsOpened").toBool(), !before);
            QCOMPARE(page->property("isPageToolTipsOpened").toBool(), !before);
        }
        QCOMPARE(switched.size(), 20);
        QCOMPARE(fixture->depth(), 4);
        QCOMPARE(page->property("selectedIndex").toInt(), -1);
    }

    // A touch anywhere in the service menu leaves its close key with the
    // window: a short Backspace closes it after a switch, the log-level list
    // opened and a level chosen, or the list opened and left by a touch
    // outside it.
    void shortBackspaceClosesTheServiceMenuAfterAnyTouch_data()
    {
        QTest::addColumn<QStringList>("touches");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("https switch") << QStringList{"secretMenu.useHttps"};
        QTest::newRow("ssl switch") << QStringList{"secretMenu.ignoreSslError"};
        QTest::newRow("log level chosen") << QStringList{"secretMenu.logLevel", "secretMenu.logLevelRow1"};
        QTest::newRow("log level list left") << QStringList{"secretMenu.logLevel", "secretMenu.useHttps"};
        QTest::newRow("log level twice")
            << QStringList{"secretMenu.logLevel", "secretMenu.logLevelRow2", "secretMenu.logLevel", "secretMenu.logLevelRow0"};
    }

    void shortBackspaceClosesTheServiceMenuAfterAnyTouch()
    {
        QFETCH(QStringList, touches);
        QObject *menu = fixture->object("main.secret_menu");
        QQuickItem *logo = itemNamed(fixture->object("main.auth_page"), QStringLiteral("productLogoTaps"));
        QVERIFY(fixture->drawn());
        for (int tap = 0; tap < 5; ++tap)
            fixture->touch(logo);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto *content = menu->property("contentItem").value<QQuickItem *>();
        QQuickItem *numpad = itemNamed(content, QStringLiteral("secretMenu.numpad"));
        const QString code = ServiceMenuCode::codeFor(QDate::currentDate(), QByteArrayLiteral(KV_SERVICE_MENU_SECRET));
        for (const QChar digit : code)
            fixture->touch(itemNamed(numpad, QStringLiteral("numpadKey_") + digit));
        QTRY_VERIFY(menu->property("isCodeAccepted").toBool());
        QVERIFY(fixture->drawn());
        for (const QString &name : touches) {
            // The rows of the open list lie in its popup, outside the menu's content.
            QQuickItem *target = findItem(fixture->window->contentItem(), [&](QQuickItem *item) {
                return item->objectName() == name && item->isVisible();
            });
            QVERIFY2(target, qPrintable(name));
            fixture->touch(target);
            QVERIFY(fixture->drawn());
        }
        QTRY_VERIFY(menu->property("opened").toBool());
        fixture->shortBackspace();
        QTRY_VERIFY(!menu->property("visible").toBool());
        // The sign-in page's field has the keys again.
        auto *field = fixture->object("main.auth_page")->findChild<QQuickItem *>(QStringLiteral("textInputField"));
        QTRY_VERIFY(field->hasActiveFocus());
    }

    void zeroReturnsToTheLockPageAndEndsTheHints()
    {
        QVERIFY(fixture->showOrders());
        QObject *hotKeys = fixture->object("main.hot_keys");
        QObject *lock = fixture->object("main.block_page")->findChild<QObject *>(QStringLiteral("codeWidget"));
        fixture->key(Qt::Key_Slash);
        QVERIFY(fixture->settledOn("main.ready_orders_page"));
        fixture->holdBackspace();
        QVERIFY(fixture->window->property("isToolTipsOpened").toBool());

        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
        QCOMPARE(fixture->depth(), 3);
        QVERIFY(!fixture->window->property("isToolTipsOpened").toBool());
        QVERIFY(!hotKeys->property("hintsOn").toBool());
        // The 0 that locked the terminal is spent on the lock: no digit of the PIN.
        QCOMPARE(lock->property("code").toString(), QString());
        QCOMPARE(fixture->object("main.header")->property("visible").toBool(), false);

        // On the lock page the digits and 0 type the code; Backspace takes one back.
        fixture->key(Qt::Key_0, Qt::NoModifier);
        fixture->key(Qt::Key_7);
        QCOMPARE(lock->property("code").toString(), QStringLiteral("07"));
        fixture->shortBackspace();
        QCOMPARE(lock->property("code").toString(), QStringLiteral("0"));
        QCOMPARE(fixture->depth(), 3);

        // The next hold starts the hint mode again.
        fixture->holdBackspace();
        QVERIFY(fixture->window->property("isToolTipsOpened").toBool());
    }

    // On the sign-in page the keys are the domain field's from the start:
    // 0 is typed into it and pops nothing.
    void zeroBelowTheLockPagePopsNothing()
    {
        auto *field = fixture->object("main.auth_page")->findChild<QQuickItem *>(QStringLiteral("textInputField"));
        QTRY_VERIFY(field->hasActiveFocus());
        fixture->key(Qt::Key_0);
        QCOMPARE(fixture->depth(), 1);
        QCOMPARE(field->property("text").toString(), QStringLiteral("0"));
    }

    // The sign-in page keeps the hint hold of every page without losing an
    // edit: a Backspace stroke that starts on text deletes, however long it
    // is held; one that starts on the empty domain field switches the hint
    // mode on, the next such hold switches it off.
    void backspaceOnTheSignInPage()
    {
        auto *field = fixture->object("main.auth_page")->findChild<QQuickItem *>(QStringLiteral("textInputField"));
        QObject *hotKeys = fixture->object("main.hot_keys");
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char letter : {'d', 'e', 'm', 'o'})
            QTest::keyClick(fixture->window, letter);
        fixture->holdBackspace();
        QCOMPARE(field->property("text").toString(), QStringLiteral("d"));
        QVERIFY(!fixture->window->property("isToolTipsOpened").toBool());
        fixture->shortBackspace();
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(!fixture->window->property("isToolTipsOpened").toBool());

        fixture->holdBackspace();
        QVERIFY(fixture->window->property("isToolTipsOpened").toBool());
        QVERIFY(hotKeys->property("hintsOn").toBool());
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(fixture->depth(), 1);
        // Typing and deleting go on in hint mode and leave the hold's turn alone.
        QTest::keyClick(fixture->window, 'x');
        QCOMPARE(field->property("text").toString(), QStringLiteral("x"));
        fixture->shortBackspace();
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(fixture->window->property("isToolTipsOpened").toBool());
        fixture->holdBackspace();
        QVERIFY(!fixture->window->property("isToolTipsOpened").toBool());
        QVERIFY(!hotKeys->property("hintsOn").toBool());
        QCOMPARE(field->property("text").toString(), QString());
    }

    // Each message of the core shows in a dialog of its own; the same message
    // again while it stands is not stacked: the dialog shows its newest text.
    void coreErrorsShowDialogs()
    {
        Q_EMIT fixture->shell.core->error(QStringLiteral("Сбой"), QStringLiteral("первый"));
        Q_EMIT fixture->shell.core->error(QStringLiteral("Сбой"), QStringLiteral("второй"));
        Q_EMIT fixture->shell.core->error(QStringLiteral("Нет связи"), QStringLiteral("третий"));
        QTRY_COMPARE(fixture->statusDialogs(QStringLiteral("Нет связи")).size(), 1);
        QCOMPARE(fixture->statusDialogs(QStringLiteral("Сбой")).size(), 1);
        QCOMPARE(fixture->statusDialogs(QStringLiteral("Сбой")).first()->property("body").toString(), QStringLiteral("второй"));
    }

    // A refused data removal is shown to the operator, and the window stays where it was.
    void failedRemovalKeepsTheDialogAndThePage()
    {
        const RegisteredFlow removal(QStringLiteral("remove_db"), {QJSValue(QStringLiteral("Нет доступа"))});
        QVERIFY(fixture->showOrders());
        fixture->signInUser(QStringLiteral("aaaaaaaa"));
        QObject *support = fixture->object("main.support_dialog");
        QMetaObject::invokeMethod(support, "open");
        QTRY_VERIFY(support->property("opened").toBool());
        QMetaObject::invokeMethod(support, "allStopAndRemove");
        QTRY_COMPARE(fixture->statusDialogs(QStringLiteral("Нет доступа")).size(), 1);
        QCOMPARE(fixture->depth(), 4);
        QVERIFY(support->property("visible").toBool());
    }

    void removalReturnsToTheAuthorisationPage()
    {
        const RegisteredFlow removal(QStringLiteral("remove_db"));
        QVERIFY(fixture->showOrders());
        fixture->signInUser(QStringLiteral("aaaaaaaa"));
        QObject *support = fixture->object("main.support_dialog");
        QMetaObject::invokeMethod(support, "open");
        QTRY_VERIFY(support->property("opened").toBool());
        QMetaObject::invokeMethod(support, "allStopAndRemove");
        QVERIFY(fixture->settledOn("main.auth_page"));
        QCOMPARE(fixture->depth(), 1);
        QTRY_VERIFY(!support->property("visible").toBool());
        QVERIFY(!fixture->object("main.secret_menu")->property("visibleRemoveDB").toBool());
    }

    // The service menu closes only when its settings were taken: values the
    // core refuses are shown and leave the menu open.
    void serviceMenuClosesOnlyWhenApplied()
    {
        QObject *menu = fixture->object("main.secret_menu");
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        QMetaObject::invokeMethod(menu, "saveClicked",
                                  Q_ARG(QVariant, QVariant(QVariantMap{{QStringLiteral("lvlPushLog"), 9}})));
        QTRY_COMPARE(fixture->statusDialogs(QStringLiteral("Настройки не применены")).size(), 1);
        QVERIFY(menu->property("opened").toBool());
        QVERIFY(fixture->shell.env().logConfig.get().push_lvl != 9);

        QMetaObject::invokeMethod(menu, "saveClicked",
                                  Q_ARG(QVariant, QVariant(QVariantMap{{QStringLiteral("lvlPushLog"), 1}})));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(fixture->shell.env().logConfig.get().push_lvl, 1);
    }

    void onScreenKeyboardEditsTheFocusedField()
    {
        QObject *keyboard = fixture->object("main.keyboard_dialog");
        auto *field = fixture->object("main.auth_page")->findChild<QQuickItem *>(QStringLiteral("textInputField"));
        field->forceActiveFocus();
        QVERIFY(!keyboard->property("opened").toBool());
        QMetaObject::invokeMethod(fixture->object("main.hot_keys"), "forceActiveFocus");

        QObject *settings = uiSettings();
        QVERIFY(settings);
        settings->setProperty("useVirtualKeyboard", true);
        // With the on-screen keyboard the field no longer holds the keys by
        // itself: a touch on it gives it the focus and opens the keyboard.
        QTRY_VERIFY(!field->hasActiveFocus());
        field->forceActiveFocus();
        QTRY_VERIFY(keyboard->property("opened").toBool());
        QCOMPARE(keyboard->property("textInput").value<QObject *>(), field);
        auto *area = keyboard->property("keyboardArea").value<QQuickItem *>();
        area->forceActiveFocus();
        for (const char letter : {'d', 'e', 'm', 'o'})
            QTest::keyClick(fixture->window, letter);
        QTest::keyClick(fixture->window, Qt::Key_Return);
        QTRY_VERIFY(!keyboard->property("visible").toBool());
        QCOMPARE(field->property("text").toString(), QStringLiteral("demo"));
        QVERIFY(!field->hasActiveFocus());
    }

    void shiftClosedNoticeFollowsTheShift()
    {
        QmlAppEnv *env = fixture->shell.core->qmlEnv();
        QObject *header = fixture->object("main.header");
        // Closed before any notice stood: none comes, the header stays sharp.
        env->setIsGeneralShiftOpened(false);
        QVERIFY(shiftNotices().isEmpty());

        QVERIFY(fixture->showOrders());
        QTRY_COMPARE(shiftNotices().size(), 1);
        QVERIFY(header->property("isNeedBloor").toBool());
        QVERIFY(!fixture->object("main.orders_page")->findChild<QObject *>(QStringLiteral("ordersView"))->property("visible").toBool());

        env->setIsGeneralShiftOpened(true);
        QTRY_VERIFY(shiftNotices().isEmpty());
        QVERIFY(!header->property("isNeedBloor").toBool());
        // The notice held the keys; they are the hot keys' again once it has gone.
        fixture->key(Qt::Key_1);
        QCOMPARE(fixture->object("main.orders_page")->property("selectedIndex").toInt(), 0);
        // Once a notice has been removed, each report of a closed shift brings it back.
        env->setIsGeneralShiftOpened(false);
        QTRY_COMPARE(shiftNotices().size(), 1);
        QVERIFY(header->property("isNeedBloor").toBool());
    }

    // At the screen sizes of packing stations the header's tool bar, page
    // counter, arrows, user block, lock and connection icon lie side by side
    // on screen, each whole, and a touch reaches each of them.
    void headerFitsTheScreen_data() { screenSizes(); }
    void headerFitsTheScreen()
    {
        QFETCH(QSize, size);
        fixture->window->resize(size);
        QVERIFY(fixture->showOrders());
        QObject *header = fixture->object("main.header");
        QVERIFY(fixture->drawn());
        QList<QRectF> row;
        for (const char *name : {"headerToolBar", "pageCounter", "userProfile", "lockButton", "statusConnect"}) {
            QQuickItem *item = itemNamed(header, QLatin1String(name));
            if (!item)
                item = header->property(name).value<QQuickItem *>();
            QVERIFY2(item && item->isVisible(), name);
            row << item->mapRectToScene(item->boundingRect());
            QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(row.last()), name);
        }
        for (int i = 1; i < row.size(); ++i)
            QVERIFY2(row.at(i - 1).right() <= row.at(i).left(), qPrintable(QStringLiteral("item %1 overlaps the next").arg(i - 1)));
        for (int tab = 0; tab < 3; ++tab) {
            QQuickItem *name = itemNamed(itemNamed(header, QStringLiteral("toolBarItem%1").arg(tab)), QStringLiteral("toolBarName"));
            QVERIFY2(!name->property("truncated").toBool(), qPrintable(name->property("text").toString()));
        }

        fixture->touch(itemNamed(header, QStringLiteral("toolBarItem2")));
        QVERIFY(fixture->settledOn("main.preparing_orders_page"));
        fixture->touch(itemNamed(header, QStringLiteral("toolBarItem0")));
        QVERIFY(fixture->settledOn("main.orders_page"));
        fixture->touch(itemNamed(header, QStringLiteral("nextButton")));
        QTRY_COMPARE(header->property("currentPage").toInt(), 2);
        fixture->touch(itemNamed(header, QStringLiteral("prevButton")));
        QTRY_COMPARE(header->property("currentPage").toInt(), 1);
    }

    // A card cut by the strip's right edge shows its number, and that digit
    // selects it and scrolls it wholly into view; a digit no card in view
    // shows selects nothing. After a page forward the numbers start again at
    // the first card in view.
    void digitsSelectTheCardsTheyShow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("inView");
        QTest::newRow("1024x768, the third card cut") << QSize(1024, 768) << 3;
        QTest::newRow("1280x800") << QSize(1280, 800) << 3;
        QTest::newRow("1920x1080, the fifth card cut") << QSize(1920, 1080) << 5;
    }

    void digitsSelectTheCardsTheyShow()
    {
        QFETCH(QSize, size);
        QFETCH(int, inView);
        fixture->window->resize(size);
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        QObject *view = page->findChild<QObject *>(QStringLiteral("ordersView"));
        const auto shownNumbers = [&] {
            QList<int> numbers;
            for (int row = 0; row < 7; ++row)
                if (QObject *card = cardAt(view, row); card && card->property("isVisible").toBool())
                    numbers << card->property("delegateNumber").toInt();
            return numbers;
        };
        QList<int> expected;
        for (int n = 1; n <= inView; ++n)
            expected << n;
        QTRY_COMPARE(shownNumbers(), expected);
        auto *strip = qobject_cast<QQuickItem *>(view);
        for (int n = 1; n <= inView; ++n) {
            fixture->key(Qt::Key(Qt::Key_0 + n));
            QCOMPARE(page->property("selectedIndex").toInt(), n - 1);
            auto *card = qobject_cast<QQuickItem *>(cardAt(view, n - 1));
            const qreal left = strip->property("contentX").toReal();
            QVERIFY(card->x() >= left && card->x() + card->width() <= left + strip->width());
            QQuickItem *label = itemNamed(card, QStringLiteral("delegateNumberLabel"));
            QCOMPARE(label->property("text").toString(), card->property("delegateNumber").toString());
        }
        fixture->key(Qt::Key(Qt::Key_0 + cardAt(view, inView - 1)->property("delegateNumber").toInt()));
        QCOMPARE(page->property("selectedIndex").toInt(), -1);
        fixture->key(Qt::Key(Qt::Key_1 + inView));
        QCOMPARE(page->property("selectedIndex").toInt(), -1);

        // "-" back to the first card (where the cut card's scroll left the
        // strip further on), then "+" a page forward.
        fixture->key(Qt::Key_Minus);
        QTRY_COMPARE(view->property("currentIndex").toInt(), 0);
        const int step = page->property("viewMaxVisibleCount").toInt();
        fixture->key(Qt::Key_Plus);
        QTRY_COMPARE(view->property("currentIndex").toInt(), step);
        QTRY_COMPARE(cardAt(view, step)->property("delegateNumber").toInt(), 1);
        fixture->key(Qt::Key_2);
        QCOMPARE(page->property("selectedIndex").toInt(), step + 1);
    }

    // The shift-closed notice holds the keys, so nothing reaches the board
    // under it, but 0 locks the terminal from under it as from any page; the
    // notice goes with the order pages and comes back with the next sign-in.
    void zeroLocksFromUnderTheShiftClosedNotice()
    {
        QmlAppEnv *env = fixture->shell.core->qmlEnv();
        QObject *header = fixture->object("main.header");
        QObject *page = fixture->object("main.orders_page");
        QObject *lock = fixture->object("main.block_page")->findChild<QObject *>(QStringLiteral("codeWidget"));
        env->setIsGeneralShiftOpened(false);
        QVERIFY(fixture->showOrders());
        QTRY_COMPARE(shiftNotices().size(), 1);
        QVERIFY(fixture->drawn());
        fixture->key(Qt::Key_1);
        fixture->key(Qt::Key_Asterisk);
        fixture->key(Qt::Key_Slash);
        QCOMPARE(page->property("selectedIndex").toInt(), -1);
        QVERIFY(!header->property("isPopupOpened").toBool());
        QVERIFY(fixture->settledOn("main.orders_page"));

        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
        QTRY_VERIFY(shiftNotices().isEmpty());
        QVERIFY(!header->property("isNeedBloor").toBool());
        fixture->key(Qt::Key_7);
        QCOMPARE(lock->property("code").toString(), QStringLiteral("7"));
        fixture->shortBackspace();

        // A report of the closed shift brings no notice over the lock page.
        env->setIsGeneralShiftOpened(true);
        env->setIsGeneralShiftOpened(false);
        QTest::qWait(50); // a negative check
        QVERIFY(shiftNotices().isEmpty());
        QMetaObject::invokeMethod(fixture->object("main.block_page"), "userSigned");
        QVERIFY(fixture->settledOn("main.orders_page"));
        QTRY_COMPARE(shiftNotices().size(), 1);
        fixture->key(Qt::Key_0, Qt::NoModifier);
        QVERIFY(fixture->settledOnLockPage());
        QTRY_VERIFY(shiftNotices().isEmpty());
    }

    // A message of the core or of a failed action closes with Enter or
    // Escape as with a touch on its button; until then the keys reach
    // nothing under it, and afterwards they are the hot keys' again.
    void enterAndEscapeCloseMessages_data()
    {
        QTest::addColumn<bool>("fromAction");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("core error, keypad Enter") << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("core error, Return") << false << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("core error, Escape") << false << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("failed action, keypad Enter") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("failed action, Escape") << true << int(Qt::Key_Escape) << int(Qt::NoModifier);
    }

    void enterAndEscapeCloseMessages()
    {
        QFETCH(bool, fromAction);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QVERIFY(fixture->showOrders());
        QObject *page = fixture->object("main.orders_page");
        const QString title = QStringLiteral("Нет доступа");
        if (fromAction)
            QMetaObject::invokeMethod(fixture->object("main.status_dialog"), "show", Q_ARG(QVariant, title),
                                      Q_ARG(QVariant, QStringLiteral("Заказ не найден")), Q_ARG(QVariant, true));
        else
            Q_EMIT fixture->shell.core->error(title, QStringLiteral("Заказ не найден"));
        QTRY_COMPARE(fixture->statusDialogs(title).size(), 1);
        QVERIFY(fixture->drawn());
        fixture->key(Qt::Key_1);
        QCOMPARE(page->property("selectedIndex").toInt(), -1);

        fixture->key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(fixture->statusDialogs(title).isEmpty());
        QVERIFY(fixture->drawn());
        fixture->key(Qt::Key_1);
        QCOMPARE(page->property("selectedIndex").toInt(), 0);
        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
    }

    // A hint shows only over a control of the page on top; 0 ends every
    // hint, the "/" hint included, and none stays on the lock page or comes
    // back with the next sign-in.
    void hintsShowOnlyOverTheirControls()
    {
        const QStringList all{QStringLiteral("*"), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("/"), QStringLiteral("0")};
        QVERIFY(fixture->showOrders());
        fixture->holdBackspace();
        QTRY_COMPARE(shownHints(), all);
        QMetaObject::invokeMethod(fixture->object("main.header"), "settingsClicked");
        QVERIFY(fixture->settledOn("main.settings_page"));
        QTRY_COMPARE(shownHints(), (QStringList{QStringLiteral("*"), QStringLiteral("0")}));
        fixture->shortBackspace();
        QVERIFY(fixture->settledOn("main.orders_page"));
        QTRY_COMPARE(shownHints(), all);

        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
        QTRY_COMPARE(shownHints(), QStringList());
        fixture->holdBackspace(); // the hint mode on the lock page: the header and its hints are not there
        QVERIFY(fixture->window->property("isToolTipsOpened").toBool());
        QTest::qWait(50); // a negative check
        QCOMPARE(shownHints(), QStringList());
        fixture->key(Qt::Key_0);
        QMetaObject::invokeMethod(fixture->object("main.block_page"), "userSigned");
        QVERIFY(fixture->settledOn("main.orders_page"));
        QTest::qWait(50); // a negative check
        QCOMPARE(shownHints(), QStringList());
    }

private:
    struct Hint
    {
        QQuickItem *area = nullptr;
        QString text;
    };

    // The hints now shown, the cards' ones included: each one's background and text.
    QList<Hint> shownHintAreas() const
    {
        QList<Hint> hints;
        for (QQuickItem *item : drawnItems()) {
            QObject *hint = item->parentItem() ? item->parentItem()->parent() : nullptr;
            if (!hint || !QByteArray(hint->metaObject()->className()).startsWith("KVToolTip")
                || !hint->property("visible").toBool() || hint->property("background").value<QQuickItem *>() != item)
                continue;
            hints << Hint{item, hint->property("toolTipText").toString()};
        }
        return hints;
    }

    // Every item of the window, the overlay's popups included.
    QList<QQuickItem *> drawnItems() const
    {
        QList<QQuickItem *> items{fixture->window->contentItem()};
        for (qsizetype at = 0; at < items.size(); ++at)
            items << items.at(at)->childItems();
        return items;
    }

    // The texts drawn in the window, outside the hints `hints`.
    QList<QQuickItem *> textItems(const QList<QQuickItem *> &hints) const
    {
        QList<QQuickItem *> texts;
        for (QQuickItem *item : drawnItems()) {
            if (!item->inherits("QQuickText") || !item->isVisible() || item->property("text").toString().isEmpty()
                || visibleArea(item).isEmpty())
                continue;
            const bool inHint = std::any_of(hints.cbegin(), hints.cend(), [item](QQuickItem *hint) {
                return hint->parentItem()->isAncestorOf(item);
            });
            if (!inHint)
                texts << item;
        }
        return texts;
    }

    QStringList shownTexts(const QList<QQuickItem *> &hints) const
    {
        QStringList texts;
        for (QQuickItem *item : textItems(hints))
            texts << item->property("text").toString();
        return texts;
    }

    // Where `item` draws its text in the scene, as far as the items that clip
    // it let it show; empty when it shows nowhere or is fully transparent.
    static QRectF visibleArea(QQuickItem *item)
    {
        QRectF area = item->mapRectToScene(item->boundingRect());
        qreal opacity = 1;
        for (QQuickItem *at = item; at; at = at->parentItem()) {
            opacity *= at->opacity();
            if (at != item && at->clip())
                area &= at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
        }
        return opacity > 0 ? area : QRectF();
    }

    // The window's hint of the 0 key.
    QObject *hintOfZero() const
    {
        for (QObject *object : fixture->window->findChildren<QObject *>())
            if (QByteArray(object->metaObject()->className()).startsWith("ToolTips"))
                return object->property("lockToolTip").value<QObject *>();
        return nullptr;
    }

    static void screenSizes()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    // The texts of the window's hot-key hints now shown, sorted.
    QStringList shownHints() const
    {
        QStringList shown;
        for (QObject *object : fixture->window->findChildren<QObject *>()) {
            if (!QByteArray(object->metaObject()->className()).startsWith("ToolTips"))
                continue;
            for (const char *name : {"popupToolTip", "prevToolTip", "nextToolTip", "toolBarToolTip", "userToolTip", "lockToolTip"}) {
                QObject *hint = object->property(name).value<QObject *>();
                if (hint->property("visible").toBool())
                    shown << hint->property("toolTipText").toString();
            }
        }
        shown.sort();
        return shown;
    }

    QList<QObject *> shiftNotices() const
    {
        QList<QObject *> found;
        for (QObject *object : fixture->window->findChildren<QObject *>())
            if (QByteArray(object->metaObject()->className()).startsWith("GeneralShiftClosedDialog"))
                found << object;
        return found;
    }

    QObject *uiSettings() { return uiSettingsOf(fixture->engine); }

    QTemporaryDir settingsDir;
    // The window's transitions run at eight times their speed: the keys'
    // routing, not the slide of a page, is what these cases look at, and a
    // walk to the order pages slides three pages in.
    FastAnimationClock animations{8};
    std::unique_ptr<WindowFixture> fixture;
    QStringList orders;
};

KV_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
