#pragma once

#include "shared/voidfuture.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariant>

// Reads and writes single rows of the `config` table by key. The blocking forms
// run on the calling thread's connection and throw DBException; the future forms
// run through AsyncSQLQuery and carry the DBException in the future. Writing an
// existing key replaces its row; every write stamps "updated_at" with the current time.
class ENVRepo : public QObject
{
    Q_OBJECT
public:
    explicit ENVRepo(QObject *parent = nullptr) : QObject(parent) {}

public Q_SLOTS:
    // Stores `value` as given (the column's text affinity turns a number into text).
    static void insertENV(const QString &name, const QVariant &value);
    // The value as text; empty when no row has that key.
    static QString selectENV(const QString &name);
    // Stores a JSON object as compact JSON text, anything else as its text.
    static VoidFuture asyncInsertENV(const QString &name, const QVariant &value);
    // The stored value, or an invalid QVariant when no row has that key.
    static QFuture<QVariant> asyncSelectENV(const QString &name);
};
