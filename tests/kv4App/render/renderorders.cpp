// Renders the all-orders page of the real main window over a board of a few
// orders with Russian names, to look at: renderorders <out.png> [width height].
// KV_RENDER_STAGE=auth or lock renders that page instead.
// Run it on a real GL context (scripts/render-orders runs it on an X server of
// its own, scripts/with-display), since the graphical effects draw nothing
// offscreen.

#include "windowfixture.h"

#include "entities/menu.h"
#include "fontfallback.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QtQml/QQmlExtensionPlugin>

// Builds a sample board in a database, opens the main window on it, brings it to the wanted page
// and saves a picture. The settings folder must be ready before the window fixture is made, and
// the board is seeded before the window loads. From there the stage decides which signals and key
// presses are sent. The exit code is 2 when the output path is missing, 1 when the window cannot
// be loaded, moved to the orders page or saved, and 0 on success.
Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

// Writes what orders refer to first: users, departments, menu, halls and tables. The orders then
// use the ids and uuids from those steps.
void seedBoard(WindowFixture &fixture)
{
    BoardSeed &seed = fixture.seed;
    seed.user(1, QStringLiteral("Анна"), QStringLiteral("Смирнова"), QStringLiteral("Официант"));
    seed.user(2, QStringLiteral("Игорь"), QStringLiteral("Петров"), QStringLiteral("Официант"));
    seed.department(1, QStringLiteral("Кухня"), QStringLiteral("#F36E0E"));
    seed.department(2, QStringLiteral("Бар"), QStringLiteral("#009CF3"));
    const QStringList menus = {QStringLiteral("Бургер с говядиной"), QStringLiteral("Картофель фри"),
                               QStringLiteral("Капучино"), QStringLiteral("Салат «Цезарь»"),
                               QStringLiteral("Борщ со сметаной"), QStringLiteral("Морс клюквенный")};
    // Ids run from 1 while the list starts at 0. Every third item goes to department 2, so ids 3
    // and 6, the two drinks, belong to the bar.
    for (int id = 1; id <= menus.size(); ++id)
        seed.menu({.id = id, .name = menus.at(id - 1), .departmentId = id % 3 == 0 ? 2 : 1});
    const QString hall = seed.hall(QStringLiteral("Основной зал"));
    const QString terrace = seed.hall(QStringLiteral("Терраса"));
    const QStringList tables = {seed.table(hall, QStringLiteral("5")), seed.table(terrace, QStringLiteral("12")),
                                seed.table(hall, QStringLiteral("7"))};

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QList<QStringList> statuses = {{"ready", "ready", "ready"},
                                         {"preparing", "ready", "pending"},
                                         {"pending", "pending"},
                                         {"ready", "ready"},
                                         {"preparing"}};
    for (int i = 0; i < statuses.size(); ++i) {
        BoardSeed::OrderRow row;
        // Spreads the ages evenly: the first of five orders is 5 * 437 = 2185 seconds old, the
        // last 437.
        row.createdAt = now - (statuses.size() - i) * 437;
        row.createdBy = i % 2 + 1;
        // Five orders share three tables, so the fourth returns to the first table.
        row.tableUuid = tables.at(i % tables.size());
        // The remainders keep the menu ids within 1 to 6: the first order gets 1, 2, 3 and the
        // fifth 5, 6, 3.
        fixture.order(101 + i, statuses.at(i), row, {1 + i % 6, 2 + i % 5, 3 + i % 4});
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FontFallback::useInterfaceFonts();
    // Checked after QApplication is built, since that removes the Qt options it knows from argc
    // and argv.
    if (argc < 2) {
        qWarning("usage: renderorders <out.png> [width height]");
        return 2;
    }
    // The size is taken only when both numbers are given; a width alone leaves the default.
    const QSize size = argc >= 4 ? QSize(QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]).toInt())
                                 : QSize(1280, 776);
    // Declared before the fixture, so the folder is deleted after the window is gone.
    QTemporaryDir settingsDir;
    prepareShellTests(settingsDir);

    WindowFixture fixture;
    seedBoard(fixture);
    // Empty when the variable is unset. Any value other than auth or lock leads to the orders
    // page.
    const QByteArray stage = qgetenv("KV_RENDER_STAGE");
    if (!fixture.load(5, size)) {
        qWarning("the window did not load");
        return 1;
    }
    if (stage == "lock") {
        QMetaObject::invokeMethod(fixture.object("main.auth_page"), "signed");
        // Emitted by hand, so the window moves on without a real synchronisation.
        Q_EMIT fixture.shell.core->backSync()->syncFinished();
        fixture.key(Qt::Key_4);
    } else if (stage != "auth") {
        if (!fixture.showOrders()) {
            qWarning("the window did not reach the orders page");
            return 1;
        }
        fixture.key(Qt::Key_2);
    }
    // Keeps the event loop running before the grab, so pending loading and drawing can take place.
    QTest::qWait(1500);
    const QImage image = fixture.window->grabWindow();
    // The image format follows from the file name's suffix, so a name without a known one fails
    // here.
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]))) {
        qWarning("could not grab or save the window");
        return 1;
    }
    return 0;
}
