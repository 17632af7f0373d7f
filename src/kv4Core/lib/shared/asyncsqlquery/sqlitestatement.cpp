#include "sqlitestatement.h"

#include "shared/threadconnectionregistry.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QTime>
#include <QUuid>

#include <sqlite3.h>

#include <utility>

namespace {

// The values Qt's driver binds as NULL.
bool isNullValue(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime *>(value.constData())->isValid();
    case QMetaType::QDate:
        return static_cast<const QDate *>(value.constData())->isNull();
    case QMetaType::QTime:
        return !static_cast<const QTime *>(value.constData())->isValid();
    case QMetaType::QUuid:
        return static_cast<const QUuid *>(value.constData())->isNull();
    default:
        return false;
    }
}

int bindText(sqlite3_stmt *statement, int position, const QString &text, void (*lifetime)(void *))
{
    return sqlite3_bind_text16(statement, position, text.utf16(), int(text.size() * sizeof(QChar)), lifetime);
}

int bindValue(sqlite3_stmt *statement, int position, const QVariant &value)
{
    if (isNullValue(value))
        return sqlite3_bind_null(statement, position);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, position, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, position, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, position, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, position, value.toLongLong());
    case QMetaType::QDateTime:
        return bindText(statement, position, value.toDateTime().toString(Qt::ISODateWithMs), SQLITE_TRANSIENT);
    case QMetaType::QTime:
        return bindText(statement, position, value.toTime().toString(u"hh:mm:ss.zzz"), SQLITE_TRANSIENT);
    case QMetaType::QString:
        // The text lives in the bound list as long as the run.
        return bindText(statement, position, *static_cast<const QString *>(value.constData()), SQLITE_STATIC);
    default:
        return bindText(statement, position, value.toString(), SQLITE_TRANSIENT);
    }
}

QString tr(const char *text)
{
    return QCoreApplication::translate("QSQLiteResult", text);
}

} // namespace

SqliteStatement::SqliteStatement(const QString &sql, bool isLog)
    : m_sql(sql), m_isLog(isLog),
      m_db(isLog ? ThreadConnectionRegistry::instance()->logDatabase() : ThreadConnectionRegistry::instance()->database()),
      m_handle(handleOf(m_db))
{
    if (!m_handle)
        fail(QSqlError(tr("Unable to execute statement"), QStringLiteral("No SQLite connection"),
                       QSqlError::ConnectionError));
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    const int result = sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &m_statement, &tail);
    if (result != SQLITE_OK)
        fail(engineError("Unable to execute statement", QSqlError::StatementError, result));
    if (tail && !QByteArray(tail).trimmed().isEmpty()) {
        const QSqlError error =
            engineError("Unable to execute multiple statements at a time", QSqlError::StatementError, SQLITE_MISUSE);
        sqlite3_finalize(std::exchange(m_statement, nullptr));
        fail(error);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::exec(const QVariantList &values)
{
    m_atRow = false;
    const int reset = sqlite3_reset(m_statement);
    if (reset != SQLITE_OK)
        fail(engineError("Unable to reset statement", QSqlError::StatementError, reset));
    if (sqlite3_bind_parameter_count(m_statement) != values.size())
        fail(QSqlError(tr("Parameter count mismatch"), QString(), QSqlError::StatementError));
    m_bound = values;
    for (qsizetype i = 0; i < m_bound.size(); ++i) {
        const int result = bindValue(m_statement, int(i + 1), m_bound.at(i));
        if (result != SQLITE_OK)
            fail(engineError("Unable to bind parameters", QSqlError::StatementError, result));
    }
    step();
}

void SqliteStatement::next()
{
    if (m_atRow)
        step();
}

void SqliteStatement::step()
{
    const int result = sqlite3_step(m_statement);
    m_atRow = result == SQLITE_ROW;
    if (m_atRow)
        return;
    if (result == SQLITE_DONE) {
        sqlite3_reset(m_statement);
        return;
    }
    // As Qt's driver: the generic codes carry their detail in what the reset returns.
    if (result == SQLITE_CONSTRAINT || result == SQLITE_ERROR) {
        const int detail = sqlite3_reset(m_statement);
        fail(engineError("Unable to fetch row", QSqlError::ConnectionError, detail));
    }
    const QSqlError error = engineError("Unable to fetch row", QSqlError::ConnectionError, result);
    sqlite3_reset(m_statement);
    fail(error);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QSqlRecord SqliteStatement::record() const
{
    QSqlRecord record;
    for (int i = 0; i < columnCount(); ++i)
        record.append(QSqlField(QString::fromUtf8(sqlite3_column_name(m_statement, i)).remove(QLatin1Char('"'))));
    return record;
}

QVariant SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_BLOB: {
        const char *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(m_statement, column)));
    }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        // The engine holds the text as UTF-8: taken from there, not through its own UTF-16 copy.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)));
    }
    }
}

sqlite3 *SqliteStatement::handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString SqliteStatement::placeholders(qsizetype count)
{
    QString marks;
    marks.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            marks += QLatin1Char(',');
        marks += QLatin1Char('?');
    }
    return marks;
}

QSqlError SqliteStatement::engineError(const char *what, QSqlError::ErrorType type, int code) const
{
    const auto *message = static_cast<const QChar *>(sqlite3_errmsg16(m_handle));
    return QSqlError(tr(what), QString(message), type, QString::number(code));
}

void SqliteStatement::fail(const QSqlError &error) const
{
    failStatement("exec", m_isLog, m_db, error, m_statement != nullptr, m_sql);
}
