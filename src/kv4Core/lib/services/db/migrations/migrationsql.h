#pragma once

#include <QSqlDatabase>
#include <QStringList>

// Runs schema statements one by one on `db`; stops at the first failure, logs
// it with the migration's name and returns false.
bool execStatements(const QSqlDatabase &db, const QStringList &statements, const QString &migration);
