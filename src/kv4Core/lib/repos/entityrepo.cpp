#include "entityrepo.h"

#include "shared/dbexception.h"

namespace {

// SQLite refuses statements with more bound values than this (32766 here).
constexpr int maxBoundValues = 32000;

QString statementHead(const QString &table, const QStringList &columns)
{
    return QStringLiteral("INSERT INTO `%1` (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")));
}

QString placeholders(qsizetype columnCount, qsizetype rowCount)
{
    QStringList marks(columnCount, QStringLiteral("?"));
    const QString tuple = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList tuples(rowCount, tuple);
    return tuples.join(QStringLiteral(", "));
}

void insertChunk(const QString &head, qsizetype columnCount, const QList<QVariantList> &rows,
                 qsizetype from, qsizetype count)
{
    QVariantList values;
    values.reserve(columnCount * count);
    for (qsizetype i = from; i < from + count; ++i)
        values += rows.at(i);
    AsyncSQLQuery::execSync(head + placeholders(columnCount, count) + QLatin1Char(';'), false, values);
}

} // namespace

void EntityRepo::writeSync(const QString &table, const QStringList &columns,
                           const QList<QVariantList> &rows)
{
    const QString head = statementHead(table, columns);
    const qsizetype perChunk = qMax<qsizetype>(1, maxBoundValues / qMax<qsizetype>(1, columns.size()));
    if (rows.size() <= perChunk) {
        insertChunk(head, columns.size(), rows, 0, rows.size());
        return;
    }
    // Several statements: a savepoint keeps the list atomic, inside or outside
    // a transaction the caller may have begun.
    AsyncSQLQuery::execSync(QStringLiteral("SAVEPOINT entity_repo"), false);
    try {
        for (qsizetype from = 0; from < rows.size(); from += perChunk)
            insertChunk(head, columns.size(), rows, from, qMin(perChunk, rows.size() - from));
    } catch (const DBException &) {
        AsyncSQLQuery::execSync(QStringLiteral("ROLLBACK TO entity_repo"), false);
        AsyncSQLQuery::execSync(QStringLiteral("RELEASE entity_repo"), false);
        throw;
    }
    AsyncSQLQuery::execSync(QStringLiteral("RELEASE entity_repo"), false);
}

QFuture<void> EntityRepo::write(const QString &table, const QStringList &columns,
                                QList<QVariantList> rows)
{
    return AsyncSQLQuery::run([table, columns, rows = std::move(rows)] { writeSync(table, columns, rows); });
}
