#pragma once

#include <QList>
#include <QMetaType>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <type_traits>

// Reads rows straight into an entity's members, for the entities whose lists
// are large: a fixed table names each member's column, the columns are matched
// once per statement, and every value is written into its member without going
// through the member's meta-property. The result is the same entity the
// generic walk (EntityWalk::readRow) builds from the same row.
namespace RowFields {

// Writes a column's value into a member as the generic walk does: NULL leaves
// the member as it was; a value of the member's own type is taken as it is
// (an empty text stays an empty, not a null, text); any other value is
// converted, and one that does not convert leaves the member as it was.
template <typename F>
void assign(F &member, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return;
    const QMetaType type = QMetaType::fromType<F>();
    if (value.metaType() == type) {
        member = *static_cast<const F *>(value.constData());
        return;
    }
    QVariant converted = value;
    if (converted.convert(type))
        member = *static_cast<const F *>(converted.constData());
}

template <typename>
struct MemberOf;
template <typename Entity, typename F>
struct MemberOf<F Entity::*>
{
    using Owner = Entity;
};

// The reader of one member, made at compile time from its member pointer.
template <auto Member>
void readMember(typename MemberOf<decltype(Member)>::Owner &entity, const QVariant &value)
{
    assign(entity.*Member, value);
}

// One member: its column's name and the function that writes a value into it.
template <typename T>
struct Field
{
    const char *column;
    void (*read)(T &entity, const QVariant &value);
};

// The position of each field's column in rows of the record's shape, in the
// order of `fields`; -1 where the row has no such column.
template <typename T, typename Fields>
QList<int> columnsOf(const Fields &fields, const QSqlRecord &record)
{
    QList<int> columns;
    columns.reserve(qsizetype(std::size(fields)));
    for (const Field<T> &field : fields)
        columns << record.indexOf(QLatin1String(field.column));
    return columns;
}

// Fills `entity` from the row the query (a QSqlQuery or a SqliteStatement)
// is on, through the columns of columnsOf.
template <typename T, typename Fields, typename Row>
void readRow(T &entity, const Fields &fields, const Row &query, const QList<int> &columns)
{
    qsizetype n = 0;
    for (const Field<T> &field : fields) {
        const int column = columns.at(n++);
        if (column >= 0)
            field.read(entity, query.value(column));
    }
}

} // namespace RowFields
