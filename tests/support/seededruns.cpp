#include "seededruns.h"

#include <QElapsedTimer>
#include <QTest>
#include <QtGlobal>

namespace SeededRuns {

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

void addSeedRows(const QList<quint32> &seeds)
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : seeds)
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
    if (seeds.isEmpty())
        QTest::newRow("none") << quint32(0);
}

QStringList run(const char *what, int runs, int steps, quint32 first,
                const std::function<QString(quint32, int)> &sequence)
{
    QElapsedTimer clock;
    clock.start();
    QStringList failures;
    for (int i = 0; i < runs; ++i) {
        const quint32 seed = first + quint32(i);
        const QString failure = sequence(seed, steps);
        qInfo("%s seed %u: %s", what, seed, failure.isEmpty() ? "ok" : qPrintable(failure));
        if (!failure.isEmpty())
            failures << QStringLiteral("seed %1: %2").arg(seed).arg(failure);
    }
    qInfo("%s: %d runs of %d steps from seed %u in %lld ms, %lld failed", what, runs, steps, first, clock.elapsed(),
          qint64(failures.size()));
    return failures;
}

} // namespace SeededRuns
