#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

struct QMetaObject;
class SqliteStatement;

// Whether the values stored in rows of an order table can be read into their
// entity and written back unchanged. SQLite keeps whatever a row from
// elsewhere carried: a number past an int field's range, a fraction or a text
// in a number's column. Read into the entity, such a value wraps, rounds or
// becomes 0, and a record written back from it (a settle of the order's
// money) would store what the read made of it in place of what was there.
namespace StoredValues {

// The first value of the rows `select` gives (its values bound to `binds`)
// that the field of `meta` of its column's name cannot hold as stored, as
// "column=value"; empty when every value fits. A column no integer, number
// or flag field of `meta` is named after, nor "created_at" or "updated_at"
// (the base's times), is not looked at; NULL fits any field. Runs on the
// calling thread's connection.
QString unfit(const QMetaObject &meta, const QString &select, const QVariantList &binds);

// The same look at each row of one statement, whose columns `columns` names:
// the first value of the row standing in `row` that its field cannot hold,
// as "column=value", else empty.
class RowCheck
{
public:
    RowCheck(const QMetaObject &meta, const QSqlRecord &columns);
    QString unfit(const SqliteStatement &row) const;

private:
    QSqlRecord m_columns;
    QList<char> m_fields;
};

} // namespace StoredValues
