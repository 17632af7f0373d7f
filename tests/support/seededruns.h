#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The seeded random runs of a sequence test: sizes from the environment,
// every seed printed with its outcome, the failures gathered.
namespace SeededRuns {

// The positive whole number in the environment variable, else `fallback`.
int envNumber(const char *name, int fallback);

// The data of a test of kept seeds: a column "seed" with a row for each, or
// the row "none" (seed 0) when none is kept.
void addSeedRows(const QList<quint32> &seeds);

// Runs `sequence(seed, steps)` for `runs` seeds from `first` (it returns the
// first failure of its run, empty when none) and prints each seed, then the
// count and the time; the failures as "seed N: failure".
QStringList run(const char *what, int runs, int steps, quint32 first,
                const std::function<QString(quint32, int)> &sequence);

} // namespace SeededRuns
