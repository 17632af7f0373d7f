// Looks scanned codes up in the barcode list model (BarcodeModel::barcodeByCode)
// at 500 and at 50,000 stored barcodes, in one run, and prints the time of one
// lookup on each side (the median of rounds that alternate between the sides)
// and their ratio. The codes are parsed once per reload and
// indexed, so the lookup should not grow with the list.

#include "models/barcodemodel.h"
#include "services/db/dbservice.h"
#include "services/env/markcode.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int SmallCount = 500;
constexpr int LargeCount = 50000;
constexpr int Lookups = 200000;
constexpr int Rounds = 9;

// An EAN-13-like text for barcode number `n`; every eleventh one a scale label.
QByteArray storedCode(int n)
{
    if (n % 11 == 0)
        return QByteArrayLiteral("22") + QByteArray::number(10000 + n % 90000) + QByteArrayLiteral("000000");
    return QByteArrayLiteral("46") + QByteArray::number(n).rightJustified(11, '0');
}

bool fill(const QSqlDatabase &db, int count)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN")))
        return false;
    query.prepare(QStringLiteral("INSERT INTO barcode (id, menu_id, barcode, created_at) VALUES (?, ?, ?, 1)"));
    for (int n = 1; n <= count; ++n) {
        query.addBindValue(n);
        query.addBindValue(n % 997 + 1);
        query.addBindValue(QString::fromLatin1(storedCode(n)));
        if (!query.exec())
            return false;
    }
    return query.exec(QStringLiteral("COMMIT"));
}

// The scans: stored codes in another form (a GTIN-14 with a leading zero, a
// DataMatrix around it, a scale label with another weight) and codes that are not stored.
QList<MarkCode> scans(int count)
{
    QList<MarkCode> codes;
    codes.reserve(Lookups);
    for (int i = 0; i < Lookups; ++i) {
        const int n = int((quint64(i) * 2654435761u) % quint64(count + count / 4)) + 1;
        const QByteArray code = storedCode(n);
        switch (i % 4) {
        case 0: codes << MarkCode(code); break;
        case 1: codes << MarkCode(QByteArrayLiteral("0") + code); break;
        case 2: codes << MarkCode(QByteArrayLiteral("010") + code + QByteArrayLiteral("21serial\x1d" "93tail")); break;
        default: codes << MarkCode(code.left(7) + QByteArrayLiteral("123456")); break;
        }
    }
    return codes;
}

// Loads a list of `count` barcodes into `model` from a database of its own;
// the list stays in memory when the database is closed.
bool load(const QString &path, int count, BarcodeModel *model)
{
    DBService service(path, createMigrations(), createCumulativeMigration());
    service.run();
    if (!fill(service.database(), count)) {
        std::fprintf(stderr, "could not store the barcodes\n");
        return false;
    }
    waitWithEventLoop(model->update());
    if (model->rowCount() != count)
        std::fprintf(stderr, "loaded %d of %d barcodes\n", model->rowCount(), count);
    return model->rowCount() == count;
}

// Nanoseconds per lookup of one round over `codes`; `found` gets the hits.
double timeRound(const BarcodeModel &model, const QList<MarkCode> &codes, int *found)
{
    int hits = 0;
    QElapsedTimer timer;
    timer.start();
    for (const MarkCode &code : codes)
        hits += model.barcodeByCode(code).id != 0;
    *found = hits;
    return double(timer.nsecsElapsed()) / Lookups;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    BarcodeModel smallModel, largeModel;
    if (!load(dir.filePath(QStringLiteral("small.db")), SmallCount, &smallModel)
        || !load(dir.filePath(QStringLiteral("large.db")), LargeCount, &largeModel))
        return 1;
    const QList<MarkCode> smallCodes = scans(SmallCount);
    const QList<MarkCode> largeCodes = scans(LargeCount);
    // The rounds of the two sides alternate, so that a burst of load on the
    // machine falls on both; each side's figure is the median of its rounds.
    int smallHits = 0, largeHits = 0;
    QList<double> smallRounds, largeRounds;
    for (int round = 0; round < Rounds; ++round) {
        smallRounds << timeRound(smallModel, smallCodes, &smallHits);
        largeRounds << timeRound(largeModel, largeCodes, &largeHits);
    }
    const double small = median(smallRounds);
    const double large = median(largeRounds);
    std::printf("barcodeByCode, %d barcodes: %.1f ns per lookup (%d of %d found)\n", SmallCount, small, smallHits,
                Lookups);
    std::printf("barcodeByCode, %d barcodes: %.1f ns per lookup (%d of %d found)\n", LargeCount, large, largeHits,
                Lookups);
    std::printf("%d/%d lookup time ratio %.2f (target: at most 2.00)\n", LargeCount, SmallCount, large / small);
    return 0;
}
