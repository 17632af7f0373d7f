#pragma once

#include <QString>

// The text of a log record with the values of secret keys ("code", "pin",
// "password", "token", "refresh_token" and their kin) replaced by "***":
// JSON members, also when the JSON sits escaped inside a quoted text, and
// key=value pairs (there "code" stays readable: error and rule codes are
// written so). A text without any of the key words comes back as it is.
QString maskedLogText(const QString &text);
