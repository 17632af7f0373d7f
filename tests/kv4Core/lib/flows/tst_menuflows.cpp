/*
 * Dispatches the stop-list and favourite flows by name on a FlowBench and checks what they leave
 * behind in the menu table, the sync journal and the announcements the bench records. The bench is
 * rebuilt around each test with the same three positions and user 7, so absolute journal counts
 * such as 2 or 3 hold without a baseline. The tests read columns back with SQL instead of relying
 * on the flow's answer alone. FlowBench::settle() has to come before a look at tablesChanged or
 * inserted, and triggers that force a failure are created after the seeding so that they hit only
 * the flow's own writes.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "logcapture.h"
#include "testcaseregistry.h"

#include "entities/user.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>

// The stop-list and favourite toggles: one transaction and one announcement
// per position, journal rows carrying exactly the toggled columns.
class TestMenuFlows : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // The column name is pasted into the statement because SQL cannot bind an identifier; the id
    // is bound. A NULL column comes back as a null QVariant, which reads as 0 or as an empty
    // string in the checks below.
    QVariant menuColumn(int id, const QString &column)
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM menu WHERE id = ?").arg(column), {id});
    }
    // Takes the current user, changes two fields and sets it back, so the other fields keep their
    // values. The default access string of thirty 'a' characters lets both menu flows run;
    // menuRightIsRequired passes one that does not.
    void setUser(int id, const QString &access = QString(30, QLatin1Char('a')))
    {
        User user = m_bench->env().user.get();
        user.id = id;
        user.access = access;
        m_bench->env().user.set(user);
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        // Position 2 starts stopped and favourite while 1 and 3 start live, so one request can
        // show a toggle in both directions. The old updated_at of 1 cannot be mistaken for the
        // time of a run.
        m_bench->exec("INSERT INTO menu (id, uuid, category_id, name, price, is_bulk, is_active, is_free_price, "
                      "sort_position, created_at, updated_at, is_stopped, is_favorite) VALUES "
                      "(1, 'm-1', 1, 'Суп', 100, 0, 1, 0, 1, 1, 1, 0, 0), "
                      "(2, 'm-2', 1, 'Чай', 50, 0, 1, 0, 2, 1, 1, 1, 1), "
                      "(3, 'm-3', 1, 'Хлеб', 10, 0, 1, 0, 3, 1, 1, 0, 0)");
        // Filled stop details make their clearing visible: left NULL, they would read as empty
        // even if the flow never touched them. The text 'old' also shows after a rollback that the
        // row is unchanged.
        m_bench->exec("UPDATE menu SET stopped_comment = 'old', stopped_at = 5, stopped_by = 9 WHERE id = 2");
        setUser(7);
        // Drops what the bench has recorded during the set-up, so that the tests compare only what
        // their own dispatches cause.
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // One stopped and one live position in one run: both toggle with one run
    // time, in one transaction; two journal rows, one announcement of "menu".
    void stopListTogglesEachPosition()
    {
        // Read before the dispatch, in whole seconds, so it is a lower bound for the time the flow
        // stamps.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // The comment goes with the whole request but is kept only where a position becomes
        // stopped: 1 goes from 0 to 1 and gets it, 2 goes from 1 to 0 and loses its old one.
        const FlowBench::Outcome outcome =
            m_bench->dispatch("change_stop_list_menu_flow", {{"menu_ids", QJsonArray{2, 1}}, {"comment", "Нет в наличии"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QVERIFY(outcome.values.isEmpty());
        QCOMPARE(menuColumn(1, "is_stopped").toInt(), 1);
        QCOMPARE(menuColumn(1, "stopped_comment").toString(), "Нет в наличии");
        QCOMPARE(menuColumn(1, "stopped_by").toInt(), 7);
        // The stamp of position 1 stands for the time of the whole run. Both updated_at values
        // must equal it exactly, which a separate clock reading for each position could break when
        // the second turns between them.
        const qint64 runTime = menuColumn(1, "stopped_at").toLongLong();
        QVERIFY(runTime >= before);
        QCOMPARE(menuColumn(1, "updated_at").toLongLong(), runTime);
        QCOMPARE(menuColumn(2, "is_stopped").toInt(), 0);
        QVERIFY(menuColumn(2, "stopped_comment").toString().isEmpty());
        QCOMPARE(menuColumn(2, "stopped_at").toLongLong(), 0);
        QCOMPARE(menuColumn(2, "updated_at").toLongLong(), runTime);

        const QJsonObject body = m_bench->journal("m-1").first().body;
        // QJsonValue::toBool() gives false for a number, so this also requires the journal to
        // carry a JSON boolean and not the 1 stored in the table.
        QCOMPARE(body.value("is_stopped").toBool(), true);
        QCOMPARE(body.value("stopped_comment").toString(), "Нет в наличии");
        QVERIFY(!body.contains("name"));
        QCOMPARE(m_bench->journalCount(), 2);
        FlowBench::settle();
        // The list holds a single set with the single name "menu": two changed positions must
        // still give one announcement.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"menu"}}));
    }

    // The same id named twice is one change; an empty list does nothing at all.
    void duplicateAndEmptyLists()
    {
        // Toggling twice would bring position 1 back to 0, so the 1 read below, with a single
        // journal row, shows that the repeated id was dropped.
        QVERIFY(m_bench->dispatch("change_stop_list_menu_flow", {{"menu_ids", QJsonArray{1, 1}}, {"comment", "x"}}).ok);
        QCOMPARE(menuColumn(1, "is_stopped").toInt(), 1);
        QCOMPARE(menuColumn(1, "stopped_comment").toString(), "x");
        QCOMPARE(m_bench->journal("m-1").size(), 1);
        // The list reduces to 3 and 1: position 3 goes from 0 to 1, position 1 returns from 1 to
        // 0, and two more rows bring the journal from 1 to 3. The comment may be left out.
        QVERIFY(m_bench->dispatch("change_stop_list_menu_flow", {{"menu_ids", QJsonArray{3, 1, 3, 1}}}).ok);
        QCOMPARE(menuColumn(1, "is_stopped").toInt(), 0);
        QCOMPARE(menuColumn(3, "is_stopped").toInt(), 1);
        QCOMPARE(m_bench->journalCount(), 3);
        // The announcements of the two runs above must arrive before they are cleared, or they
        // could turn up later and spoil the check for none.
        FlowBench::settle();
        m_bench->clearSeen();
        // A missing menu_ids key and an empty array are both accepted as nothing to do, not
        // refused.
        QVERIFY(m_bench->dispatch("change_stop_list_menu_flow", {}).ok);
        QVERIFY(m_bench->dispatch("change_stop_list_menu_flow", {{"menu_ids", QJsonArray{}}}).ok);
        QCOMPARE(m_bench->journalCount(), 3);
        FlowBench::settle();
        QVERIFY(m_bench->tablesChanged.isEmpty());
    }

    // A request is all or nothing: one position that has no row (an unknown
    // id, first, in the middle or last) or that is no id at all (a fraction,
    // a text, null, a number beyond an id) refuses the whole request, and no
    // position is stored, journalled or announced, nor shown by the menu
    // model.
    void oneBadPositionWritesNothing_data()
    {
        QTest::addColumn<QJsonArray>("ids");
        QTest::addColumn<QString>("message");
        // An id that is well formed but has no row and a value that cannot be an id are told apart
        // by their message.
        const QString notFound = QStringLiteral("Позиция меню не найдена");
        const QString refused = QStringLiteral("Неверные данные");
        QTest::newRow("unknown last") << QJsonArray{1, 404} << notFound;
        QTest::newRow("unknown between") << QJsonArray{1, 404, 3} << notFound;
        QTest::newRow("unknown first") << QJsonArray{404, 1} << notFound;
        // Truncating 2.5 would give 2, which exists, so a lenient conversion would be noticed
        // here; the same goes for the text "2" in the next row.
        QTest::newRow("fraction") << QJsonArray{1, 2.5, 3} << refused;
        QTest::newRow("text") << QJsonArray{1, "2"} << refused;
        QTest::newRow("null") << QJsonArray{1, QJsonValue()} << refused;
        // One more than 2147483647, the largest 32-bit signed integer.
        QTest::newRow("beyond an id") << QJsonArray{1, 2147483648.0} << refused;
    }
    void oneBadPositionWritesNothing()
    {
        QFETCH(QJsonArray, ids);
        QFETCH(QString, message);
        const FlowBench::Outcome outcome = m_bench->dispatch("change_stop_list_menu_flow", {{"menu_ids", ids}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM menu WHERE is_stopped = 1").toInt(), 1); // m-2, as seeded
        QCOMPARE(menuColumn(1, "is_stopped").toInt(), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        FlowBench::settle();
        QVERIFY(m_bench->tablesChanged.isEmpty());
        // QTRY_VERIFY processes events while it retries and ends at the first check that holds.
        QTRY_VERIFY(!m_bench->env().menuModel.menuById(1).is_stopped);
    }

    // A failing journal write on the second of three ids rolls the whole
    // request back: no position changed, nothing journalled or announced.
    void failureOnSecondIdWritesNothing()
    {
        // Only the journal row of m-2 is refused, so anything written for the other two ids has to
        // be undone as well. In SQLite, ABORT undoes just the failing statement and leaves the
        // transaction open, so the rest depends on the flow's rollback.
        m_bench->exec("CREATE TRIGGER no_m2 BEFORE INSERT ON sync WHEN NEW.entity_uuid = 'm-2' "
                      "BEGIN SELECT RAISE(ABORT, 'journal full'); END");
        // Must exist before the dispatch to catch the error line counted at the end.
        LogCapture log;
        const FlowBench::Outcome outcome =
            m_bench->dispatch("change_stop_list_menu_flow", {{"menu_ids", QJsonArray{1, 2, 3}}});
        QVERIFY(!outcome.ok);
        QCOMPARE(menuColumn(1, "is_stopped").toInt(), 0);
        QCOMPARE(menuColumn(2, "is_stopped").toInt(), 1);
        QCOMPARE(menuColumn(2, "stopped_comment").toString(), "old");
        QCOMPARE(menuColumn(3, "is_stopped").toInt(), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        FlowBench::settle();
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QVERIFY(m_bench->inserted.isEmpty());
        QCOMPARE(log.matching("[FLOW][CHANGESTOPLISTMENU] status=error msg=").size(), 1);
    }

    // A failed save through the menu model rolls the flow back.
    void failedModelSaveRollsBack()
    {
        // Both UPDATE and INSERT are blocked, so the save fails whichever statement it uses.
        m_bench->exec("CREATE TRIGGER no_menu BEFORE UPDATE ON menu BEGIN SELECT RAISE(ABORT, 'read only'); END");
        m_bench->exec("CREATE TRIGGER no_menu_insert BEFORE INSERT ON menu BEGIN SELECT RAISE(ABORT, 'read only'); END");
        LogCapture log;
        const FlowBench::Outcome outcome = m_bench->dispatch("change_favorite_menu_flow", {{"menu_id", 1}});
        QVERIFY(!outcome.ok);
        QCOMPARE(menuColumn(1, "is_favorite").toInt(), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        QCOMPARE(log.matching("[FLOW][CHANGEFAVORITEMENU] status=error").size(), 1);
    }

    // Position 1 is switched on and stamped with the user and a time; position 2 is switched off
    // and ends with both stamps at 0.
    void favouriteToggles()
    {
        QVERIFY(m_bench->dispatch("change_favorite_menu_flow", {{"menu_id", 1}}).ok);
        QCOMPARE(menuColumn(1, "is_favorite").toInt(), 1);
        QCOMPARE(menuColumn(1, "favorite_by").toInt(), 7);
        QVERIFY(menuColumn(1, "favorite_at").toLongLong() > 1);
        QVERIFY(m_bench->dispatch("change_favorite_menu_flow", {{"menu_id", 2}}).ok);
        QCOMPARE(menuColumn(2, "is_favorite").toInt(), 0);
        QCOMPARE(menuColumn(2, "favorite_at").toLongLong(), 0);
        QCOMPARE(menuColumn(2, "favorite_by").toInt(), 0);
        QCOMPARE(m_bench->journalCount(), 2);
        // Unlike the stop list without menu_ids, a request without menu_id is refused. The row
        // count of 3 shows that it did not insert a position either.
        const FlowBench::Outcome missing = m_bench->dispatch("change_favorite_menu_flow", {});
        QVERIFY(!missing.ok);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM menu").toInt(), 3);
    }

    void menuRightIsRequired()
    {
        // Builds eighteen 'a' characters followed by a 'd' at index 18, in place of the access
        // that init() gave. Both flows must then refuse with the same text and leave the journal
        // empty.
        setUser(8, QString(19, QLatin1Char('a')).replace(18, 1, QLatin1Char('d')));
        const FlowBench::Outcome outcome = m_bench->dispatch("change_favorite_menu_flow", {{"menu_id", 1}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Недостаточно прав");
        QCOMPARE(m_bench->dispatch("change_stop_list_menu_flow", {{"menu_ids", QJsonArray{1}}}).message,
                 "Недостаточно прав");
        QCOMPARE(m_bench->journalCount(), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestMenuFlows)
#include "tst_menuflows.moc"
