#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

class QJsonArray;

// The positions of a result's columns by name, looked up once per result
// rather than once per cell. Where a name occurs twice the first occurrence
// counts; a name the result lacks reads as an invalid (NULL) value.
class ResultColumns
{
public:
    explicit ResultColumns(const QSqlQuery &query);

    QVariant value(const QSqlQuery &query, const char *name) const;
    int toInt(const QSqlQuery &query, const char *name) const { return value(query, name).toInt(); }
    qint64 toLongLong(const QSqlQuery &query, const char *name) const { return value(query, name).toLongLong(); }
    quint64 toULongLong(const QSqlQuery &query, const char *name) const
    {
        return value(query, name).toULongLong();
    }
    double toDouble(const QSqlQuery &query, const char *name) const { return value(query, name).toDouble(); }
    bool toBool(const QSqlQuery &query, const char *name) const { return value(query, name).toBool(); }
    QString toString(const QSqlQuery &query, const char *name) const { return value(query, name).toString(); }
    // The column's text parsed as a JSON array; empty for NULL or for text that is no array.
    QJsonArray toJsonArray(const QSqlQuery &query, const char *name) const;

private:
    QHash<QByteArray, int> m_positions;
};
