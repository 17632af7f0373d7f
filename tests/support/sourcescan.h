#pragma once

#include <QRegularExpression>
#include <QStringList>

// The program's own sources (src/, *.cpp and *.h) read as text: for tests
// that hold a rule over every place of the code, e.g. that one class alone
// does a kind of thing.
namespace SourceScan {

// The names of the source files whose text matches `pattern`, sorted.
QStringList filesMatching(const QRegularExpression &pattern);

} // namespace SourceScan
