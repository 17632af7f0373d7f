// Looks scanned codes up in the barcode list model (BarcodeModel::barcodeByCode)
// at 500 and at 50,000 stored barcodes, in one run, and prints the time of one
// lookup on each side and their ratio. The codes are parsed once per reload and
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
constexpr int Rounds = 5;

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

// Nanoseconds per lookup over a list of `count` barcodes: the median of the rounds.
double timeLookups(const QString &path, int count, int *found)
{
    DBService service(path, createMigrations(), createCumulativeMigration());
    service.run();
    if (!fill(service.database(), count)) {
        std::fprintf(stderr, "could not store the barcodes\n");
        return -1;
    }
    BarcodeModel model;
    waitWithEventLoop(model.update());
    if (model.rowCount() != count)
        std::fprintf(stderr, "loaded %d of %d barcodes\n", model.rowCount(), count);
    const QList<MarkCode> codes = scans(count);
    QList<double> rounds;
    for (int round = 0; round < Rounds; ++round) {
        int hits = 0;
        QElapsedTimer timer;
        timer.start();
        for (const MarkCode &code : codes)
            hits += model.barcodeByCode(code).id != 0;
        rounds << double(timer.nsecsElapsed()) / Lookups;
        *found = hits;
    }
    return median(rounds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    int smallHits = 0, largeHits = 0;
    const double small = timeLookups(dir.filePath(QStringLiteral("small.db")), SmallCount, &smallHits);
    const double large = timeLookups(dir.filePath(QStringLiteral("large.db")), LargeCount, &largeHits);
    if (small <= 0 || large <= 0)
        return 1;
    std::printf("barcodeByCode, %d barcodes: %.1f ns per lookup (%d of %d found)\n", SmallCount, small, smallHits,
                Lookups);
    std::printf("barcodeByCode, %d barcodes: %.1f ns per lookup (%d of %d found)\n", LargeCount, large, largeHits,
                Lookups);
    std::printf("%d/%d lookup time ratio %.2f (target: at most 2.00)\n", LargeCount, SmallCount, large / small);
    return 0;
}
