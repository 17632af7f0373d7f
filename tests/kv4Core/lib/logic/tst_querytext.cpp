/*
 * Checks fillSql(), which replaces numbered markers in a template with question marks and collects
 * the values to bind, and the two clause helpers for empty and filled columns. Each case holds a
 * template, its arguments and the exact text and values expected; no database is needed.
 */
#include "logic/querytext.h"
#include "queryresults.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

struct Case
{
    const char *tag;
    QString sqlTemplate;
    QList<SqlArg> args;
    QString sql;
    // In the order of the question marks, not of the arguments: "b = %2 AND a = '%1'" with "u" and
    // 12 gives 12, "u".
    QVariantList binds;
};

const QList<Case> &cases()
{
    // Spaces count, since the text is compared exactly: the clause " col = ? %2 " keeps its own,
    // which leaves two before "col" and two before "AND".
    static const QList<Case> all{
        {"quoted marker loses its quotes", "a = '%1' AND b = %2", {QString("x'y"), 5}, "a = ? AND b = ?", {"x'y", 5}},
        {"markers by number, not by place", "b = %2 AND a = '%1'", {QString("u"), 12}, "b = ? AND a = ?", {12, "u"}},
        {"a repeated marker binds twice", "(x = '%1' OR 0 = %1)", {7}, "(x = ? OR 0 = ?)", {7, 7}},
        {"flags bind as 1 and 0", "p = %1 AND q = %2", {true, false}, "p = ? AND q = ?", {1, 0}},
        {"quoted list", "t in ('%1')", {QList<QString>{"a", "b'c"}}, "t in (?, ?)", {"a", "b'c"}},
        {"empty quoted list compares with the empty text",
         "t in ('%1')",
         {QList<QString>{}},
         "t in (?)",
         {QString("")}},
        {"empty bare list stays empty", "u NOT IN (%1)", {QList<QString>{}}, "u NOT IN ()", {}},
        {"clause with its own value, not scanned again",
         "WHERE %1 AND c = '%2'",
         {SqlArg::clause(BoundSql{" col = ? %2 ", {"v"}}), QString("%1")},
         "WHERE  col = ? %2  AND c = ?",
         {"v", "%1"}},
        {"null text binds as empty text", "a = '%1'", {QString()}, "a = ?", {QString("")}},
        {"markers without an argument stay",
         "a = '%1' AND b = '%3' AND c LIKE '50%'",
         {QString("x")},
         "a = ? AND b = '%3' AND c LIKE '50%'",
         {"x"}},
        {"a lone quote is plain text", "a = 'it''s' AND b = %1", {1}, "a = 'it''s' AND b = ?", {1}},
    };
    return all;
}

} // namespace

// How statement templates turn into bound statements.
class TestQueryText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fill_data() { QueryResults::addCases(cases()); }
    void fill()
    {
        QFETCH(int, index);
        const Case &c = cases().at(index);
        const BoundSql bound = fillSql(c.sqlTemplate, c.args);
        QCOMPARE(bound.sql, c.sql);
        QCOMPARE(bound.binds, c.binds);
        // In SQL a comparison with NULL is never true, so a null bind would make a condition
        // silently match nothing.
        for (const QVariant &value : bound.binds)
            QVERIFY(!value.isNull());
    }

    void columnClauses()
    {
        // The parentheses keep the OR together when the clause is joined to others with AND. The
        // two clauses are exact opposites: NULL and '' both count as empty.
        QCOMPARE(emptyColumnClause("o.shift_uuid").sql, QString(" (o.shift_uuid IS NULL OR o.shift_uuid = '') "));
        QCOMPARE(filledColumnClause("o.shift_uuid").sql,
                 QString(" (o.shift_uuid IS NOT NULL AND o.shift_uuid != '') "));
    }
};

KV_TEST_GUILESS_MAIN(TestQueryText)
#include "tst_querytext.moc"
