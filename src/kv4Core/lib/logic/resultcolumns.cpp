/*
 * Maps the column names of a query to their positions once, so that reading many rows needs no
 * name search in the record each time.
 */
#include "resultcolumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlRecord>

ResultColumns::ResultColumns(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        const QByteArray name = record.fieldName(i).toUtf8();
        // The first column keeps a repeated name, so in a statement with joins the order of the
        // select list decides which value is read.
        if (!m_positions.contains(name))
            m_positions.insert(name, i);
    }
}

QVariant ResultColumns::value(const QSqlQuery &query, const char *name) const
{
    // fromRawData wraps the name without copying it, which is enough for a lookup that ends within
    // this call. An unknown name gives -1 and so an invalid QVariant.
    const int position = m_positions.value(QByteArray::fromRawData(name, qsizetype(qstrlen(name))), -1);
    return position < 0 ? QVariant() : query.value(position);
}

// A missing column, NULL or text that is not a JSON array gives an empty array, with no error
// reported.
QJsonArray ResultColumns::toJsonArray(const QSqlQuery &query, const char *name) const
{
    return QJsonDocument::fromJson(value(query, name).toString().toUtf8()).array();
}
