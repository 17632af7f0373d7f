#include "querytext.h"

namespace {

// The marker number at `pos` (just after '%'), one or two digits, and where it ends.
int markerAt(const QString &text, qsizetype pos, qsizetype *end)
{
    int number = 0;
    qsizetype i = pos;
    while (i < text.size() && i < pos + 2 && text.at(i).isDigit()) {
        number = number * 10 + text.at(i).digitValue();
        ++i;
    }
    *end = i;
    return i == pos ? 0 : number;
}

QString nonNullText(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

SqlArg::SqlArg(const QString &text) : m_value(nonNullText(text)) {}

SqlArg::SqlArg(const char *text) : m_value(nonNullText(QString::fromUtf8(text))) {}

SqlArg::SqlArg(int number) : m_value(number) {}

SqlArg::SqlArg(qint64 number) : m_value(number) {}

SqlArg::SqlArg(bool flag) : m_value(flag ? 1 : 0) {}

SqlArg::SqlArg(const QList<QString> &texts) : m_kind(Kind::List), m_texts(texts) {}

SqlArg SqlArg::clause(const BoundSql &piece)
{
    SqlArg arg;
    arg.m_kind = Kind::Clause;
    arg.m_clause = piece;
    return arg;
}

void SqlArg::writeTo(BoundSql &out, bool quotedInTemplate) const
{
    switch (m_kind) {
    case Kind::Value:
        out.sql += QLatin1Char('?');
        out.binds << m_value;
        return;
    case Kind::List: {
        QList<QString> texts = m_texts;
        if (texts.isEmpty() && quotedInTemplate)
            texts << QString();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            out.sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
            out.binds << nonNullText(texts.at(i));
        }
        return;
    }
    case Kind::Clause:
        out.sql += m_clause.sql;
        out.binds += m_clause.binds;
        return;
    }
}

BoundSql fillSql(const QString &sqlTemplate, const QList<SqlArg> &args)
{
    BoundSql out;
    const QChar quote = QLatin1Char('\'');
    const QChar percent = QLatin1Char('%');
    qsizetype i = 0;
    while (i < sqlTemplate.size()) {
        const bool quoted =
            sqlTemplate.at(i) == quote && i + 1 < sqlTemplate.size() && sqlTemplate.at(i + 1) == percent;
        const qsizetype markerPos = quoted ? i + 1 : i;
        if (sqlTemplate.at(markerPos) == percent) {
            qsizetype end = 0;
            const int number = markerAt(sqlTemplate, markerPos + 1, &end);
            const bool closed = !quoted || (end < sqlTemplate.size() && sqlTemplate.at(end) == quote);
            if (number >= 1 && number <= args.size() && closed) {
                args.at(number - 1).writeTo(out, quoted);
                i = quoted ? end + 1 : end;
                continue;
            }
        }
        out.sql += sqlTemplate.at(i);
        ++i;
    }
    return out;
}

BoundSql emptyColumnClause(const QString &column)
{
    return {QStringLiteral(" (%1 IS NULL OR %1 = '') ").arg(column), {}};
}

BoundSql filledColumnClause(const QString &column)
{
    return {QStringLiteral(" (%1 IS NOT NULL AND %1 != '') ").arg(column), {}};
}
