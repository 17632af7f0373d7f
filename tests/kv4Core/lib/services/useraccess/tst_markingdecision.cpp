/*
 * Checks the text markingFailure returns for an item and a marking mode, where an empty text means
 * that nothing stands against payment. Each table row gives a mode, a mark code and a list of
 * statuses; the test method puts the last two into a fresh item through setMarkingChecks and
 * compares the answer exactly. The rows go from the steps shared by several modes to the
 * combinations that strict and basic judge differently, and end with modes that have no rules.
 */
#include "entities/receiptitem.h"
#include "markingchecks.h"
#include "services/useraccess/markingdecision.h"
#include "testcaseregistry.h"

#include <QTest>

// Whether a marked item may be paid, by its check statuses (RR, LM, OI, TS)
// under each marking mode.
class TestMarkingDecision : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decide_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("markcode");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("failure");
        const QString notPassed = QStringLiteral("есть товары не прошедшие проверку");
        const QString blocked = QStringLiteral("есть заблокированные товары");
        const QString waiting = QStringLiteral("есть товары ожидающие проверку");
        const QString unknown = QStringLiteral("неизвестный статус");
        const QString code = QStringLiteral("0104607428780024");
        // The failure comes before the mark code here, but the row is streamed in the order of the
        // columns. Both are QString, so swapped arguments would still compile.
        const auto row = [&](const char *name, const char *mode, const QStringList &statuses, const QString &failure,
                             const QString &markcode) {
            QTest::newRow(name) << QString::fromLatin1(mode) << markcode << statuses << failure;
        };
        // Steps before the tables, in every mode.
        for (const char *mode : {"strict", "basic", ""}) {
            const QByteArray m(mode);
            row(QByteArray("no statuses " + m).constData(), mode, {}, QString(), code);
            // Without a mark code even a blocked status is no failure, so this step comes before
            // the look at the statuses.
            row(QByteArray("no code " + m).constData(), mode, {"blocked", "error"}, QString(), QString());
            row(QByteArray("RR blocked " + m).constData(), mode, {"blocked", "success", "success"}, blocked, code);
            row(QByteArray("TS blocked " + m).constData(), mode, {"success", "success", "success", "blocked"}, blocked, code);
            // The empty mode also answers with the waiting text, not with the unknown status it
            // gives at the end of the table, so pending is decided before the mode's own rules.
            row(QByteArray("LM pending " + m).constData(), mode, {"success", "pending", "success"}, waiting, code);
            row(QByteArray("OI pending " + m).constData(), mode, {"success", "success", "pending"}, waiting, code);
        }
        row("none mode passes anything", "none", {"blocked", "pending", "error", "blocked"}, QString(), code);
        // The strict table, row by row.
        row("strict cancel/blocked", "strict", {"cancel", "blocked", "decision"}, notPassed, code);
        row("strict cancel/error", "strict", {"cancel", "error", "success"}, notPassed, code);
        row("strict cancel/cancel", "strict", {"cancel", "cancel", "success"}, notPassed, code);
        row("strict error/cancel/success", "strict", {"error", "cancel", "success"}, notPassed, code);
        // With OI at success, one success among RR and LM is enough in these three rows. The same
        // three pairs with OI at decision give the blocked text below.
        row("strict error/success/success", "strict", {"error", "success", "success"}, QString(), code);
        row("strict success/cancel/success", "strict", {"success", "cancel", "success"}, QString(), code);
        row("strict cancel/success/success", "strict", {"cancel", "success", "success"}, QString(), code);
        row("strict error/success/decision", "strict", {"error", "success", "decision"}, blocked, code);
        row("strict success/cancel/decision", "strict", {"success", "cancel", "decision"}, blocked, code);
        row("strict cancel/success/decision", "strict", {"cancel", "success", "decision"}, blocked, code);
        row("strict all succeeded", "strict", {"success", "success", "success"}, QString(), code);
        // An LM error has a strict row only beside a cancelled RR; after a successful RR it
        // matches none and ends as unknown.
        row("strict other", "strict", {"success", "error", "success"}, unknown, code);
        row("strict one check only", "strict", {"success"}, unknown, code);
        // The basic rules.
        row("basic all succeeded", "basic", {"success", "success", "success"}, QString(), code);
        row("basic error/cancel/success", "basic", {"error", "cancel", "success"}, notPassed, code);
        row("basic LM blocked", "basic", {"success", "blocked", "success"}, notPassed, code);
        row("basic LM error", "basic", {"success", "error", "decision"}, notPassed, code);
        // Strict refuses this same combination, while basic refuses a cancelled LM only when RR is
        // an error, as in the error/cancel/success row.
        row("basic cancel/cancel/success", "basic", {"cancel", "cancel", "success"}, QString(), code);
        row("basic unknown words", "basic", {"odd", "odd", "odd"}, QString(), code);
        // Three successes do not help when the mode has no rules: the answer is a failure, not a
        // silent pass.
        row("empty mode", "", {"success", "success", "success"}, unknown, code);
        row("other mode", "lenient", {"success", "success", "success"}, unknown, code);
    }
    void decide()
    {
        QFETCH(QString, mode);
        QFETCH(QString, markcode);
        QFETCH(QStringList, statuses);
        QFETCH(QString, failure);
        ReceiptItem item;
        setMarkingChecks(item, markcode, statuses);
        QCOMPARE(markingFailure(item, mode), failure);
    }
};

KV_TEST_GUILESS_MAIN(TestMarkingDecision)
#include "tst_markingdecision.moc"
