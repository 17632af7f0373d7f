#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

// The rows of a table as another terminal is served them (initDB): no
// credential of this terminal leaves with them. A credential is a value named
// by a credential key (see isCredential), wherever it stands: a column, a
// member of a JSON value held in a column (at any depth, also JSON held as text
// inside JSON) or a row of the configuration's key/value table. The support
// secret's configuration row is never served.
namespace ServedRows {

// Whether a column, member or configuration key names a credential, in any
// case and with "-" or "_": a login, user name or password of any kind, a
// token, a secret, a key ("api_key", "master_key", ...) or an authorization.
bool isCredential(const QString &name);

// `value` without its credentials, at any depth.
QJsonValue withoutCredentials(const QJsonValue &value);

// The rows of `table` without credentials.
QJsonArray served(const QString &table, const QJsonArray &rows);

} // namespace ServedRows
