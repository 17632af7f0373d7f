/*
 * Turns database rows and model rows into comma-joined texts, so that list model tests can compare
 * a whole column in one check.
 */
#include "listmodelcase.h"

#include <QSqlError>
#include <QSqlQuery>

QString execAll(TestDatabase &db, const QStringList &statements)
{
    for (const QString &sql : statements) {
        QSqlQuery query(db.service().database());
        // Stops at the first failure, leaving the effects of earlier statements in place.
        if (!query.exec(sql))
            return sql + QStringLiteral(": ") + query.lastError().text();
    }
    return {};
}

QString roleColumn(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row, 0), role).toString();
    return values.join(QLatin1Char(','));
}

// The inner query sorts before the values are joined, so ids stored as 3, 1, 2 give "1,2,3"; an
// empty table gives an empty text.
QString storedColumn(const TestDatabase &db, const QString &table, const QString &column)
{
    // Only the tests' own fixed names reach this text.
    return db
        .scalar(QStringLiteral("SELECT group_concat(v) FROM (SELECT `%2` AS v FROM `%1` ORDER BY `%2`)").arg(table, column))
        .toString();
}

void addLoadColumns()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("listed");
}

void addPurgeColumns()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("kept");
}
