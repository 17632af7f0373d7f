// The start of the road in the real window, driven by real keys and touches:
// the domain sign-in, the loading page and its stage text, the PIN lock with
// its shake on a refused code, and the support dialog's removal of all data
// behind the user's right and a five-second confirmation.

#include "testcaseregistry.h"
#include "windowfixture.h"

#include "registeredflow.h"

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

class TestStartPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }

    void init() { fixture = std::make_unique<WindowFixture>(); }

    void cleanup() { fixture.reset(); }

    void blankDomainMarksTheFieldAndSendsNothing()
    {
        const RegisteredFlow signIn(QStringLiteral("auth_domain"));
        QVERIFY(fixture->load(0));
        QObject *input = child("main.auth_page", "domainInput");
        QTRY_VERIFY(child("main.auth_page", "helpPopup")->property("opened").toBool());

        fixture->key(Qt::Key_Enter);
        QVERIFY(input->property("isError").toBool());
        typeDomain(QStringLiteral("   "));
        fixture->key(Qt::Key_Return, Qt::NoModifier);
        QVERIFY(input->property("isError").toBool());
        QVERIFY(signIn.calls().isEmpty());

        // The first letter clears the mark; the clear icon empties the field.
        QTest::keyClick(fixture->window, 'x');
        QVERIFY(!input->property("isError").toBool());
        fixture->touch(item("main.auth_page", "textInputAfterIcon"));
        QCOMPARE(input->property("text").toString(), QString());
        QCOMPARE(input->property("afterIcon").toString(), QString());
        QCOMPARE(fixture->depth(), 1);
    }

    void refusedSignInShowsItsTextUnderTheButton_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("nextStep");
        QTest::newRow("refused") << QStringLiteral("Домен «demo» не найден") << QStringLiteral("colorRed") << QString();
        QTest::newRow("registration sent") << QStringLiteral("Запрос на регистрацию отправлен")
                                           << QStringLiteral("colorTextPrimary")
                                           << QStringLiteral("Когда терминал примут в бэк-офисе, нажмите «Войти» ещё раз.");
        QTest::newRow("registration already sent")
            << QStringLiteral("Запрос на регистрацию уже отправлен") << QStringLiteral("colorTextPrimary")
            << QStringLiteral("Когда терминал примут в бэк-офисе, нажмите «Войти» ещё раз.");
    }

    // A refusal is shown in red under the button; the notice that the
    // registration request went reads as a notice, with what to do next.
    // The domain stays for another try.
    void refusedSignInShowsItsTextUnderTheButton()
    {
        QFETCH(QString, answer);
        QFETCH(QString, colour);
        QFETCH(QString, nextStep);
        RegisteredFlow signIn(QStringLiteral("auth_domain"), {QJSValue(answer)});
        fixture->shell.env().isOnline.set(false);
        QVERIFY(fixture->load(0));
        typeDomain(QStringLiteral("demo"));
        fixture->touch(item("main.auth_page", "signInButton"));
        QObject *status = child("main.auth_page", "domainStatusText");
        QObject *next = child("main.auth_page", "domainAdvStatusText");
        QTRY_COMPARE(status->property("text").toString(), answer);
        QCOMPARE(status->property("color").value<QColor>(), fixture->theme(colour.toLatin1().constData()));
        QCOMPARE(next->property("text").toString(), nextStep);
        QVERIFY(item("main.auth_page", "domainStatus")->isVisible());
        QCOMPARE(child("main.auth_page", "domainInput")->property("text").toString(), QStringLiteral("demo"));
        QVERIFY(!child("main.auth_page", "domainWidget")->property("isLoading").toBool());
        QCOMPARE(fixture->depth(), 1);

        // The next sign-in clears it first; a success moves on.
        signIn.answerWith({});
        fixture->key(Qt::Key_Enter);
        QVERIFY(fixture->settledOn("main.block_page"));
        QCOMPARE(status->property("text").toString(), QString());
        QCOMPARE(next->property("text").toString(), QString());
        QVERIFY(!child("main.auth_page", "helpPopup")->property("opened").toBool());
    }

    // Offline, the loading page hands over at once.
    void storedDomainSignsInByItselfTrimmed()
    {
        const RegisteredFlow signIn(QStringLiteral("auth_domain"));
        fixture->shell.env().isOnline.set(false);
        fixture->shell.env().domain.set(QStringLiteral("  demo "));
        QVERIFY(fixture->load(0));
        QVERIFY(fixture->settledOn("main.block_page"));
        QCOMPARE(signIn.calls().size(), 1);
        QCOMPARE(signIn.calls().first().value(QStringLiteral("domain")).toString(), QStringLiteral("demo"));
    }

    // Offline over a point database that no whole synchronisation filled
    // (none came yet, or the first broke off part-way), the loading page
    // stays and says why, and names a failure once online; the lock page
    // follows the first synchronisation that ends.
    void loadingPageWaitsOfflineForAWholeSynchronisation()
    {
        const RegisteredFlow signIn(QStringLiteral("auth_domain"));
        fixture->shell.env().lastUpdate.set(0);
        fixture->shell.env().isOnline.set(false);
        QVERIFY(fixture->load(0));
        typeDomain(QStringLiteral("demo"));
        fixture->key(Qt::Key_Return, Qt::NoModifier);
        QVERIFY(fixture->settledOn("main.loading_page"));
        QTRY_VERIFY(child("main.loading_page", "helpPopup")->property("opened").toBool());
        QVERIFY(fixture->drawn());
        QCOMPARE(fixture->top(), fixture->object("main.loading_page"));
        QQuickItem *problem = item("main.loading_page", "loadingProblem");
        QVERIFY(problem->isVisible());
        QCOMPARE(problem->property("text").toString(),
                 QStringLiteral("Нет связи с сервером. Данные точки ещё не загружены: загрузка продолжится, когда связь появится."));

        BackSyncDBService *sync = fixture->shell.core->backSync();
        fixture->shell.env().isOnline.set(true);
        Q_EMIT sync->syncError(QStringLiteral("Ответ сервера слишком велик"));
        QCOMPARE(problem->property("text").toString(),
                 QStringLiteral("Не удалось загрузить данные: Ответ сервера слишком велик. Терминал повторяет попытку."));
        Q_EMIT sync->tableSyncing(QStringLiteral("menu"));
        QVERIFY(!problem->isVisible());
        QCOMPARE(fixture->top(), fixture->object("main.loading_page"));

        fixture->shell.env().lastUpdate.set(1700000000);
        Q_EMIT sync->syncFinished();
        QVERIFY(fixture->settledOn("main.block_page"));
    }

    // Online, the loading page names the table being applied and moves on
    // with the first finished synchronisation.
    void loadingPageFollowsTheSynchronisation()
    {
        const RegisteredFlow signIn(QStringLiteral("auth_domain"));
        fixture->shell.env().isOnline.set(true);
        QVERIFY(fixture->load(0));
        typeDomain(QStringLiteral(" demo "));
        fixture->key(Qt::Key_Return, Qt::NoModifier);
        QVERIFY(fixture->settledOn("main.loading_page"));
        QCOMPARE(signIn.calls().first().value(QStringLiteral("domain")).toString(), QStringLiteral("demo"));
        QTRY_VERIFY(child("main.loading_page", "helpPopup")->property("opened").toBool());

        QObject *label = child("main.loading_page", "loadingStatus");
        BackSyncDBService *sync = fixture->shell.core->backSync();
        const QList<std::pair<QString, QString>> stages{
            {QStringLiteral("config"), QStringLiteral("Пожалуйста ожидайте...Обновление настроек")},
            {QStringLiteral("user_general"), QStringLiteral("Пожалуйста ожидайте...Обновление пользователей")},
            {QStringLiteral("receipt_item"), QStringLiteral("Пожалуйста ожидайте...Обновление позиций заказов")},
            {QStringLiteral("payment"), QStringLiteral("Пожалуйста ожидайте...")},
            {QStringLiteral("order"), QStringLiteral("Пожалуйста ожидайте...Обновление заказов")},
        };
        for (const auto &[table, text] : stages) {
            Q_EMIT sync->tableSyncing(table);
            QCOMPARE(label->property("text").toString(), text);
        }
        // Keys other than the window's own do nothing here.
        fixture->key(Qt::Key_5);
        fixture->key(Qt::Key_Enter);
        QCOMPARE(fixture->top(), fixture->object("main.loading_page"));

        Q_EMIT sync->syncFinished();
        QVERIFY(fixture->settledOn("main.block_page"));
        QVERIFY(!child("main.loading_page", "helpPopup")->property("opened").toBool());
        // Later synchronisations leave the lock page be.
        Q_EMIT sync->syncFinished();
        QVERIFY(fixture->settledOn("main.block_page"));
        QCOMPARE(fixture->depth(), 3);
    }

    void pinOpensTheOrders_data()
    {
        QTest::addColumn<bool>("byTouch");
        QTest::newRow("keypad") << false;
        QTest::newRow("numpad") << true;
    }

    // "1111" unlocks at the fourth digit, without Enter; the code empties.
    void pinOpensTheOrders()
    {
        QFETCH(bool, byTouch);
        const RegisteredFlow pin(QStringLiteral("auth_pin_code"), {QJSValue(false)});
        QVERIFY(toLockPage());
        QObject *lock = child("main.block_page", "codeWidget");
        for (int i = 0; i < 4; ++i) {
            if (byTouch)
                fixture->touch(item("main.block_page", "numpadKey_1"));
            else
                fixture->key(Qt::Key_1);
        }
        QVERIFY(fixture->settledOn("main.orders_page"));
        QCOMPARE(pin.calls().size(), 1);
        QCOMPARE(pin.calls().first().value(QStringLiteral("code")).toString(), QStringLiteral("1111"));
        QCOMPARE(lock->property("code").toString(), QString());

        // The lock key returns to the lock page with an empty code.
        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
        QCOMPARE(lock->property("code").toString(), QString());
    }

    void refusedPinShakesAndClears_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::newRow("no such user") << true;
        QTest::newRow("operation missing") << false;
    }

    void refusedPinShakesAndClears()
    {
        QFETCH(bool, registered);
        std::unique_ptr<RegisteredFlow> pin;
        if (registered)
            pin = std::make_unique<RegisteredFlow>(QStringLiteral("auth_pin_code"), QList<QJSValue>{QJSValue(true)});
        QVERIFY(toLockPage());
        QObject *widget = child("main.block_page", "codeWidget");
        QObject *input = child("main.block_page", "codeInput");
        QObject *shake = child("main.block_page", "codeShake");
        for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
            fixture->key(key);
        QTRY_COMPARE(widget->property("errorText").toString(), QStringLiteral("Неверный код"));
        QVERIFY(input->property("isError").toBool());
        QVERIFY(shake->property("running").toBool());
        QVERIFY(item("main.block_page", "codeNumpad")->isEnabled());
        QVERIFY(!item("main.block_page", "codeWaiter")->isVisible());

        // While the refused code is shaken away, one more digit is dropped and sends nothing.
        fixture->key(Qt::Key_9);
        QVERIFY(fixture->drawn());
        QCOMPARE(widget->property("code").toString(), QStringLiteral("1234"));
        QVERIFY(!item("main.block_page", "codeWaiter")->isVisible());
        if (pin)
            QCOMPARE(pin->calls().size(), 1);
        // Backspace takes a digit and leaves the text; the numpad's delete hides it.
        fixture->shortBackspace();
        QCOMPARE(widget->property("code").toString(), QStringLiteral("123"));
        QCOMPARE(widget->property("errorText").toString(), QStringLiteral("Неверный код"));
        fixture->touch(item("main.block_page", "numpadKey_delete"));
        QCOMPARE(widget->property("code").toString(), QStringLiteral("12"));
        QCOMPARE(widget->property("errorText").toString(), QString());
        QVERIFY(input->property("isError").toBool());

        QTRY_VERIFY_WITH_TIMEOUT(!shake->property("running").toBool(), 10000);
        QCOMPARE(widget->property("code").toString(), QString());
        QVERIFY(!input->property("isError").toBool());
        QCOMPARE(fixture->top(), fixture->object("main.block_page"));
    }

    // On the lock page the support panel offers no removal.
    void lockPageSupportHidesTheRemoval()
    {
        QVERIFY(toLockPage());
        fixture->touch(item("main.block_page", "codeSupport"));
        QObject *support = fixture->object("main.support_dialog");
        QTRY_VERIFY(support->property("opened").toBool());
        QVERIFY(!item("main.support_dialog", "supportRemoveAll")->isVisible());
        QVERIFY(item("main.support_dialog", "supportExit")->isVisible());
        // The hot keys keep the focus: Backspace closes the panel.
        fixture->shortBackspace();
        QTRY_VERIFY(!support->property("visible").toBool());
    }

    // The removal runs only after the countdown; what the flow answers decides
    // the rest (the signed-in user's right is the flow's own check, walked
    // with the real flow and both demo PINs in tst_road).
    void removalWaitsForTheCountdown_data()
    {
        QTest::addColumn<QList<QJSValue>>("answer");
        QTest::newRow("done") << QList<QJSValue>{};
        QTest::newRow("refused") << QList<QJSValue>{QJSValue(QStringLiteral("Нет доступа")),
                                                    QJSValue(QStringLiteral("Недостаточно прав для сброса базы данных"))};
    }

    void removalWaitsForTheCountdown()
    {
        QFETCH(QList<QJSValue>, answer);
        const bool removes = answer.isEmpty();
        const RegisteredFlow removal(QStringLiteral("remove_db"), answer);
        const RegisteredFlow pin(QStringLiteral("auth_pin_code"), {QJSValue(false)});
        QVERIFY(toLockPage());
        fixture->signInUser(QStringLiteral("aaaaaaaa"));
        for (int i = 0; i < 4; ++i)
            fixture->key(Qt::Key_1);
        QVERIFY(fixture->settledOn("main.orders_page"));

        // The header's menu: "*", then Enter on its first entry.
        QObject *support = fixture->object("main.support_dialog");
        fixture->key(Qt::Key_Asterisk);
        fixture->key(Qt::Key_Slash);
        fixture->key(Qt::Key_Enter);
        QTRY_VERIFY(support->property("opened").toBool());
        fixture->touch(item("main.support_dialog", "supportRemoveAll"));

        QObject *answerDialog = child("main.support_dialog", "supportAnswerDialog");
        QTRY_VERIFY(answerDialog->property("opened").toBool());
        auto *accept = answerDialog->findChild<QQuickItem *>(QStringLiteral("acceptButton"));
        QVERIFY(!accept->isEnabled());
        // Touching it early does nothing.
        fixture->touch(accept);
        QCOMPARE(removal.calls().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(accept->isEnabled(), 7000);
        // A flow is made in its turn of the write order: an early touch that
        // had dispatched it would show by now.
        QCOMPARE(removal.calls().size(), 0);
        fixture->touch(accept);
        QTRY_VERIFY(!answerDialog->property("visible").toBool());
        QTRY_COMPARE(removal.calls().size(), 1);
        QCOMPARE(removal.calls().first(), QJsonObject());

        if (removes) {
            QVERIFY(fixture->settledOn("main.auth_page"));
            QCOMPARE(fixture->depth(), 1);
            QTRY_VERIFY(!support->property("visible").toBool());
        } else {
            QTRY_VERIFY(!fixture->statusDialogs(QStringLiteral("Нет доступа")).isEmpty());
            QCOMPARE(fixture->top(), fixture->object("main.orders_page"));
            QVERIFY(support->property("visible").toBool());
        }
    }

    // The sign-in page's language panel lists the settings' languages with
    // the saved one marked. A tap only marks; going back applies nothing and
    // the next opening shows the saved one again. "Сохранить" by touch, or
    // Enter, applies the marked language and the domain view names it.
    void languagePanelListsTheLanguagesAndSavesTheMarkedOne_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("touch") << false;
        QTest::newRow("keys") << true;
    }

    void languagePanelListsTheLanguagesAndSavesTheMarkedOne()
    {
        QFETCH(bool, byKeys);
        QVERIFY(fixture->load(0));
        SettingsPage *settings = fixture->shell.core->settingsPage();
        QObject *list = child("main.auth_page", "languageList");
        QCOMPARE(child("main.auth_page", "languageText")->property("text").toString(), QStringLiteral("Русский"));
        fixture->touch(item("main.auth_page", "languageRow"));
        QVERIFY(swipedTo("languageWidget"));
        QCOMPARE(list->property("count").toInt(), 2);
        QCOMPARE(marked(), QStringList{QStringLiteral("Русский")});
        QVERIFY(!item("main.auth_page", "languageList")->property("interactive").toBool());

        // Marked, then left by the back arrow: nothing applied, and the next
        // opening starts again from the saved language.
        fixture->touch(radio("en_US"));
        QCOMPARE(marked(), QStringList{QStringLiteral("English")});
        fixture->touch(item("main.auth_page", "languageBack"));
        QVERIFY(swipedTo("domainWidget"));
        QCOMPARE(settings->currentLang().value("action").toString(), QStringLiteral("ru_RU"));
        fixture->touch(item("main.auth_page", "languageRow"));
        QVERIFY(swipedTo("languageWidget"));
        QCOMPARE(marked(), QStringList{QStringLiteral("Русский")});

        if (byKeys) {
            fixture->key(Qt::Key_2);
            QCOMPARE(marked(), QStringList{QStringLiteral("English")});
            fixture->key(Qt::Key_Enter);
        } else {
            fixture->touch(radio("en_US"));
            fixture->touch(item("main.auth_page", "languageSave"));
        }
        QVERIFY(swipedTo("domainWidget"));
        QCOMPARE(settings->currentLang().value("action").toString(), QStringLiteral("en_US"));
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("en_US"));
        QCOMPARE(child("main.auth_page", "languageText")->property("text").toString(), QStringLiteral("English"));

        // Saved again as it stands: the stored language stays, never emptied.
        fixture->touch(item("main.auth_page", "languageRow"));
        QVERIFY(swipedTo("languageWidget"));
        QCOMPARE(marked(), QStringList{QStringLiteral("English")});
        fixture->key(Qt::Key_Enter);
        QVERIFY(swipedTo("domainWidget"));
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("en_US"));
        settings->setLang(QStringLiteral("ru_RU"));
    }

private:
    // The object `name` under `page`, by its owner or, for the items a
    // repeater made, along the visual tree.
    QObject *child(const char *page, const char *name) const
    {
        QObject *root = fixture->object(page);
        if (QObject *found = root->findChild<QObject *>(QLatin1String(name)))
            return found;
        if (QObject *found = itemNamed(root, QLatin1String(name)))
            return found;
        qWarning("no %s in %s", name, page);
        return nullptr;
    }

    QQuickItem *item(const char *page, const char *name) const { return qobject_cast<QQuickItem *>(child(page, name)); }

    // The radio button of the language `code` on the sign-in page's panel.
    QQuickItem *radio(const char *code) const
    {
        QQuickItem *row = item("main.auth_page", QByteArray("languageRow_").append(code).constData());
        return row ? itemNamed(row, QStringLiteral("languageRadio")) : nullptr;
    }

    // The names of the checked rows of the sign-in page's language panel.
    QStringList marked() const
    {
        QStringList names;
        for (const char *code : {"ru_RU", "en_US"}) {
            const QQuickItem *button = radio(code);
            if (button && button->property("checked").toBool())
                names << button->property("text").toString();
        }
        return names;
    }

    // True once the side panel has come to rest on its view `name`.
    bool swipedTo(const char *name) const
    {
        QQuickItem *swipe = item("main.auth_page", "authSwipe");
        QQuickItem *view = item("main.auth_page", name);
        return QTest::qWaitFor([&] {
            return qFuzzyCompare(view->mapToScene({0, 0}).x() + 1, swipe->mapToScene({0, 0}).x() + 1);
        });
    }

    // Touches the domain field and types `text` into it.
    void typeDomain(const QString &text)
    {
        fixture->touch(item("main.auth_page", "textInputField"));
        for (const QChar letter : text)
            QTest::keyClick(fixture->window, letter.toLatin1());
    }

    // Signs in with the domain typed and Enter; offline, the lock page follows.
    bool toLockPage()
    {
        const RegisteredFlow signIn(QStringLiteral("auth_domain"));
        fixture->shell.env().isOnline.set(false);
        if (!fixture->load(0))
            return false;
        typeDomain(QStringLiteral("demo"));
        fixture->key(Qt::Key_Return, Qt::NoModifier);
        return fixture->settledOnLockPage();
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<WindowFixture> fixture;
};

KV_TEST_MAIN(TestStartPages)

#include "tst_startpages.moc"
