#pragma once

#include <QByteArray>

// Whether two secrets are equal, compared in a time that does not depend on
// where they first differ. Empty secrets are never equal.
bool sameSecret(const QByteArray &a, const QByteArray &b);
