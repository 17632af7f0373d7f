#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

// A statement with its values kept apart from its text: `sql` holds '?' where
// a value goes, `binds` the values in the order of those marks.
struct BoundSql
{
    QString sql;
    QVariantList binds;
};

// One value for a numbered marker (%1, %2, ...) of a statement template.
class SqlArg
{
public:
    // A text value; a null string is bound as the empty text, as it would read
    // between quotes.
    SqlArg(const QString &text);
    SqlArg(const char *text);
    SqlArg(int number);
    SqlArg(qint64 number);
    // Bound as 1 or 0.
    SqlArg(bool flag);
    // A list of texts for an IN list: one bound value per element. Written
    // between quotes in the template ("IN ('%1')"), an empty list still binds
    // one empty text; written bare ("IN (%1)"), it leaves the list empty.
    SqlArg(const QList<QString> &texts);
    // A piece of SQL made by the code (column names and fixed words only),
    // carrying its own bound values.
    static SqlArg clause(const BoundSql &piece);

    // Appends this argument's SQL to `sql` and its values to `binds`.
    void writeTo(BoundSql &out, bool quotedInTemplate) const;

private:
    enum class Kind
    {
        Value,
        List,
        Clause
    };
    SqlArg() = default;

    Kind m_kind = Kind::Value;
    QVariant m_value;
    QList<QString> m_texts;
    BoundSql m_clause;
};

// Fills the markers of `sqlTemplate` in one pass, the way a multi-argument
// QString::arg would, but binds every value instead of pasting it: a marker
// the template writes between single quotes ('%1') becomes a bare '?', quotes
// included, so the statement selects exactly what the pasted text would have
// selected for a value without quotes, and a value with quotes selects nothing
// else. Inserted text is not scanned again. A marker without an argument stays.
BoundSql fillSql(const QString &sqlTemplate, const QList<SqlArg> &args);

// " (column IS NULL OR column = '') ": the column holds no text.
BoundSql emptyColumnClause(const QString &column);
// " (column IS NOT NULL AND column != '') ": the column holds some text.
BoundSql filledColumnClause(const QString &column);
