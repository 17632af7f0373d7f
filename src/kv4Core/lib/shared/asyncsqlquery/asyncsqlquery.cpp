#include "asyncsqlquery.h"

#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/dbexception.h"
#include "shared/logmessage.h"

#include <QSqlError>
#include <QThread>

#include <utility>

namespace {

void logSqlFailure(const char *stage, bool isLog, const QSqlDatabase &db, const QSqlError &error, bool prepared,
                   const QString &sql)
{
    const QString thread = QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
    KV_LOG(LogWarning, "`anonymous-namespace'::logSqlFailure",
           "[SQL] stage=" << stage << " isLog=" << isLog << " thread=" << thread
                          << " isMain=" << ThreadConnectionRegistry::isMainThread()
                          << " prepared=" << prepared << " errType=" << int(error.type())
                          << " native=" << error.nativeErrorCode()
                          << " dbText=" << error.databaseText().trimmed()
                          << " drvText=" << error.driverText().trimmed() << " "
                          << connectionDiagnostics(db) << " sql=" << sql.left(120));
}

QSqlQuery forwardQuery(const QSqlDatabase &db, bool forwardOnly)
{
    QSqlQuery query(db);
    query.setForwardOnly(forwardOnly);
    return query;
}

// One statement prepared on the calling thread's connection. A failure to
// prepare or to execute writes the failure record and throws DBException.
struct Statement
{
    QString sql;
    bool isLog;
    QSqlDatabase db;
    QSqlQuery query;
    bool prepared;

    Statement(const QString &text, bool log, bool forwardOnly = false)
        : sql(text), isLog(log),
          db(log ? ThreadConnectionRegistry::instance()->logDatabase() : ThreadConnectionRegistry::instance()->database()),
          query(forwardQuery(db, forwardOnly)), prepared(query.prepare(text))
    {
        if (!prepared)
            fail();
    }

    void exec(const QVariantList &binds)
    {
        for (const QVariant &value : binds)
            query.addBindValue(value);
        if (!query.exec())
            fail();
    }

    [[noreturn]] void fail() const { failStatement("exec", isLog, db, query.lastError(), prepared, sql); }
};

QFuture<QSqlQuery> start(const QString &sql, const QVariantList &binds, bool isLog)
{
    return AsyncSQLQuery::run([sql, binds, isLog] { return AsyncSQLQuery::execSync(sql, isLog, binds); });
}

} // namespace

QFuture<QSqlQuery> AsyncSQLQuery::exec(const QString &sql, const QVariantList &binds)
{
    return start(sql, binds, false);
}

QFuture<QSqlQuery> AsyncSQLQuery::logExec(const QString &sql, const QVariantList &binds)
{
    return start(sql, binds, true);
}

QSqlQuery AsyncSQLQuery::execSync(const QString &sql, bool isLog, const QVariantList &binds, bool forwardOnly)
{
    Statement statement(sql, isLog, forwardOnly);
    statement.exec(binds);
    return std::move(statement.query);
}

void AsyncSQLQuery::execEachSync(const QString &sql, bool isLog, const QList<QVariantList> &bindSets)
{
    SqliteStatement statement(sql, isLog);
    for (const QVariantList &binds : bindSets)
        statement.exec(binds);
}

QString connectionDiagnostics(const QSqlDatabase &db)
{
    return QStringLiteral("conn=%1 valid=%2 open=%3 driverOpen=%4 lastErr=\"%5\"")
        .arg(db.connectionName())
        .arg(db.isValid() ? 1 : 0)
        .arg(db.isOpen() ? 1 : 0)
        .arg(db.isOpenError() ? 1 : 0)
        .arg(db.lastError().text().trimmed());
}

void failStatement(const char *stage, bool isLog, const QSqlDatabase &db, const QSqlError &error, bool prepared,
                   const QString &sql)
{
    logSqlFailure(stage, isLog, db, error, prepared, sql);
    throw DBException(error);
}
