#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// Bound values and their literal SQL form. An invalid QVariant stands for NULL.
namespace SqlLiteral {

// The text with every apostrophe doubled.
QString escape(const QString &text);
// One value as an SQL literal: NULL, a quoted and escaped text, or bare digits.
QString render(const QVariant &value);
// "(v1,v2,...)" with the values rendered, joined by `separator`.
QString tuple(const QVariantList &values, const QString &separator);

} // namespace SqlLiteral
