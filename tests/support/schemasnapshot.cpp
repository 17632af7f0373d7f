#include "schemasnapshot.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

QSqlQuery run(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        qWarning() << "snapshot query failed" << query.lastError().text() << sql;
    return query;
}

} // namespace

// table -> column -> `fields` of `pragma_table_info` joined with '|' (NULL as "<null>").
static SchemaSnapshot::Columns tableInfo(const QSqlDatabase &db, const QString &fields)
{
    SchemaSnapshot::Columns result;
    QSqlQuery query = run(db, QStringLiteral("SELECT m.name, p.name, %1 FROM sqlite_master m, "
                                             "pragma_table_info(m.name) p WHERE m.type = 'table' "
                                             "AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                                  .arg(fields));
    while (query.next()) {
        QStringList values;
        for (int i = 2; i < query.record().count(); ++i)
            values << (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
        result[query.value(0).toString()][query.value(1).toString()] = values.join(QLatin1Char('|'));
    }
    return result;
}

SchemaSnapshot::Columns SchemaSnapshot::columns(const QSqlDatabase &db)
{
    return tableInfo(db, QStringLiteral("p.type, p.\"notnull\", p.pk"));
}

SchemaSnapshot::Columns SchemaSnapshot::defaults(const QSqlDatabase &db)
{
    return tableInfo(db, QStringLiteral("p.dflt_value"));
}

QMap<QString, QStringList> SchemaSnapshot::uniqueKeys(const QSqlDatabase &db)
{
    QMap<QString, QStringList> result;
    QSqlQuery query = run(db, QStringLiteral(
        "SELECT m.name, group_concat(i.name, ',') FROM sqlite_master m, pragma_index_list(m.name) l, "
        "pragma_index_info(l.name) i WHERE m.type = 'table' AND l.\"unique\" = 1 GROUP BY m.name, l.name"));
    while (query.next())
        result[query.value(0).toString()] << query.value(1).toString();
    for (QStringList &keys : result)
        keys.sort();
    return result;
}

QStringList SchemaSnapshot::tables(const QSqlDatabase &db)
{
    QStringList names;
    QSqlQuery query = run(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    while (query.next())
        names << query.value(0).toString();
    return names;
}

QStringList SchemaSnapshot::dump(const QSqlDatabase &db)
{
    QStringList lines;
    QStringList all;
    {
        QSqlQuery query = run(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
        while (query.next()) {
            lines << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString() + QLatin1Char(' ')
                         + query.value(2).toString();
            if (query.value(0).toString() == QLatin1String("table"))
                all << query.value(1).toString();
        }
    }
    // Table names come from this test database's own catalogue and are checked
    // to be plain identifiers before they are quoted into the statement.
    static const QRegularExpression plain(QStringLiteral("^[a-z_]+$"));
    for (const QString &table : std::as_const(all)) {
        if (!plain.match(table).hasMatch()) {
            lines << QStringLiteral("unexpected table name ") + table;
            continue;
        }
        QSqlQuery rows = run(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        while (rows.next()) {
            QStringList values;
            for (int i = 0; i < rows.record().count(); ++i)
                values << rows.record().fieldName(i) + QLatin1Char('=')
                              + (rows.isNull(i) ? QStringLiteral("<null>") : rows.value(i).toString());
            lines << table + QLatin1String(": ") + values.join(QLatin1Char(' '));
        }
    }
    return lines;
}

QStringList SchemaSnapshot::recordedNames(const QSqlDatabase &db)
{
    QStringList names;
    QSqlQuery query = run(db, QStringLiteral("SELECT name FROM migrations ORDER BY id"));
    while (query.next())
        names << query.value(0).toString();
    return names;
}
