// Asks whether a new client clashes with a stored one among 20,000 live
// clients: once through the narrowed lookup the business rule uses, once by
// reading every live client and comparing each in memory (the plain list of
// clients), and prints the median times of both and their ratio.

#include "entities/client.h"
#include "logic/clientlogic.h"
#include "logic/querypattern.h"
#include "repos/entityrepo.h"
#include "benchpoint.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int clientCount = 20000;
constexpr int rounds = 7;

QList<Client> clients()
{
    QList<Client> list;
    list.reserve(clientCount);
    for (int i = 0; i < clientCount; ++i) {
        Client c;
        c.uuid = QStringLiteral("c0ffee%1-0000-4000-8000-000000000000").arg(i, 6, 10, QLatin1Char('0'));
        c.firstname = QStringLiteral("Имя%1").arg(i % 500);
        c.lastname = QStringLiteral("Фамилия%1").arg(i % 700);
        c.date_birth = QStringLiteral("19%1-0%2-1%3").arg(50 + i % 50).arg(1 + i % 9).arg(i % 10);
        c.phone_number = i % 3 ? QStringLiteral("+7900%1").arg(i, 7, 10, QLatin1Char('0')) : QString();
        c.email = i % 2 ? QStringLiteral("guest%1@mail.ru").arg(i) : QString();
        c.card_number = i % 5 ? QString() : QStringLiteral("CARD-%1").arg(i);
        c.created_at = 1690000000 + i;
        c.updated_at = c.created_at;
        list << c;
    }
    return list;
}

bool clashes(const Client &stored, const Client &candidate)
{
    return (stored.firstname == candidate.firstname && stored.lastname == candidate.lastname &&
            stored.date_birth == candidate.date_birth) ||
           (!candidate.phone_number.isEmpty() && stored.phone_number == candidate.phone_number) ||
           (!candidate.email.isEmpty() && stored.email.toLower() == candidate.email.toLower()) ||
           (!candidate.card_number.isEmpty() && stored.card_number == candidate.card_number);
}

// Milliseconds for one answer, and whether it found a clash.
double timeNarrowed(const Client &candidate, bool *found)
{
    QElapsedTimer timer;
    timer.start();
    const QList<Client> rows = ClientLogic(QString()).lookalikes(candidate).result();
    *found = std::any_of(rows.begin(), rows.end(), [&](const Client &c) { return clashes(c, candidate); });
    return timer.nsecsElapsed() / 1e6;
}

double timeAll(const Client &candidate, bool *found)
{
    QElapsedTimer timer;
    timer.start();
    const QList<Client> rows =
        QueryPattern::list<Client>(QStringLiteral("SELECT * from `client` c WHERE c.deleted_at IS NULL"), {}).result();
    *found = std::any_of(rows.begin(), rows.end(), [&](const Client &c) { return clashes(c, candidate); });
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchPoint point;
    waitWithEventLoop(EntityRepo::insertAsGiven(clients()));

    Client candidate;
    candidate.firstname = QStringLiteral("Новый");
    candidate.lastname = QStringLiteral("Гость");
    candidate.date_birth = QStringLiteral("2000-01-01");
    candidate.phone_number = QStringLiteral("+79000019999");
    candidate.email = QStringLiteral("NEW@mail.ru");
    QList<double> narrowed, all;
    for (int round = 0; round < rounds; ++round) {
        bool narrowedFound = false;
        bool allFound = false;
        narrowed << timeNarrowed(candidate, &narrowedFound);
        all << timeAll(candidate, &allFound);
        if (narrowedFound != allFound)
            std::fprintf(stderr, "the two answers differ\n");
        std::printf("round %d: narrowed %.2f ms, every client %.2f ms\n", round + 1, narrowed.last(), all.last());
    }
    const double n = median(narrowed);
    const double a = median(all);
    std::printf("clients: %d; median: narrowed lookup %.2f ms, every client read %.2f ms, ratio %.1f\n", clientCount,
                n, a, a / n);
    return 0;
}
