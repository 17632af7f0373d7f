#pragma once

#include <QList>
#include <QString>

class QJsonObject;
class QSqlDatabase;

// A change of this terminal that a newer row of the back office replaced
// before the back office took it: the journal rows it held (unsent or held,
// marked superseded now) and what names the record for staff. The rows'
// fields go to the log; staff are told once, with `notice()`.
class ReplacedChange
{
public:
    // One journal row as it was before it was superseded.
    struct Row
    {
        QString uuid;
        int state = 0;
        qint64 updatedAt = 0;
        QString body;
    };

    QString table;
    QString uuid;
    qint64 incomingAt = 0;
    // How staff know the record, in the genitive: "заказа №12".
    QString label;
    QList<Row> rows;

    // "Изменение <label> заменено данными из облака".
    QString notice() const;

    // The label of a record of `table`, read on `db` before the incoming row
    // is written: the order family by the number of its order (the incoming
    // row's number when the order is not stored), any other table by its name.
    static QString labelFor(const QSqlDatabase &db, const QString &table, const QString &uuid,
                            const QJsonObject &incoming);
};
