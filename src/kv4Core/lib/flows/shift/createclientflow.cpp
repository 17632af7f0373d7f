/*
 * Creates one client or rewrites a stored one inside a single transaction. The body splits the
 * full name, asks the uniqueness rule and takes a starting row, which is the stored client or a
 * new one that already carries its bonus. It then lays the request's name and personal data over
 * that row and writes it with its journal entry. Refusals leave the body as exceptions ahead of
 * the write, so a refused request stores no client. The birthday test is a static function of its
 * arguments alone and takes today's date from its caller.
 */
#include "createclientflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/client.h"
#include "entities/discount.h"
#include "flows/flowguards.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"
#include "services/useraccess/businessaccessservice.h"
#include "shared/logmessage.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QtNumeric>
#include <QRegularExpression>
#include <QUuid>

KV_REGISTER_FLOW("create_client", CreateClientFlow)

namespace {

QString failureTitle()
{
    return QCoreApplication::translate("CreateClientFlow", "Невозможно создать");
}

// Last name, first name and patronymic from one text: "Last First Patronymic",
// "Last First" or "First"; words beyond the third are dropped.
struct NameParts
{
    QString lastname;
    QString firstname;
    QString patronymic;
};

// Trimming and splitting on runs of blanks make stray spaces harmless: "  Иванов   Пётр " gives
// the last name Иванов and the first name Пётр. A lone word is taken as the first name. A blank
// text yields no words, and all three parts stay empty.
NameParts splitName(const QString &fullname)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = fullname.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.size() == 1)
        return {QString(), words[0], QString()};
    NameParts parts;
    if (words.size() >= 2) {
        parts.lastname = words[0];
        parts.firstname = words[1];
    }
    if (words.size() >= 3)
        parts.patronymic = words[2];
    return parts;
}

// The date in `year` with the day and month of `born`; 29 February falls on
// the 28th in a year without it.
QDate anniversary(const QDate &born, int year)
{
    // Built from a valid birth date, only 29 February can be invalid here: born 2000-02-29 and
    // year 2025 give 2025-02-28.
    const QDate date(year, born.month(), born.day());
    return date.isValid() ? date : QDate(year, born.month(), 28);
}

} // namespace

CreateClientFlow::CreateClientFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IFlow(env, services, std::move(request), QStringLiteral("create_client_flow"))
{
}

FlowKeys CreateClientFlow::requestKeys()
{
    // The birth date travels as plain text and is stored as given; startingClient() parses it, as
    // yyyy-MM-dd, only to decide on the birthday bonus.
    return {FlowKey::uuid("uuid"),       FlowKey::text("fullname"),   FlowKey::text("phone"),
            FlowKey::text("bornDate"),   FlowKey::text("email"),      FlowKey::text("cardNumber"),
            FlowKey::text("comment"),    FlowKey::flag("isMale"),     FlowKey::id("discountId")};
}

QFuture<QList<QJSValue>> CreateClientFlow::run()
{
    return runInTransaction(
        env->syncModel,
        [this](FlowTransaction &transaction) {
            const NameParts name = splitName(text("fullname"));
            // One clock reading serves the whole run, so a new client's creation and update times
            // are equal.
            const qint64 now = VersionClock::now();
            // The uuid is empty here for a new client, whose own is made later in
            // startingClient(). Patronymic, comment, sex and discount are not part of what the
            // rule sees.
            const QJsonObject checked{{QStringLiteral("uuid"), request.uuid("uuid")},
                                      {QStringLiteral("firstName"), name.firstname},
                                      {QStringLiteral("lastName"), name.lastname},
                                      {QStringLiteral("phone"), text("phone")},
                                      {QStringLiteral("email"), text("email")},
                                      {QStringLiteral("cardNumber"), text("cardNumber")},
                                      {QStringLiteral("bornDate"), text("bornDate")}};
            throwIfRefused(businessAccessService->check(BusinessAccessService::ClientUnique, checked),
                           failureTitle());
            Client client = startingClient(now);
            // The name is replaced as a whole: editing a stored client with a single word leaves
            // it without last name and patronymic.
            client.setFirstname(name.firstname);
            client.setLastname(name.lastname);
            client.setPatronymic(name.patronymic);
            setPersonalData(client);
            writeAndJournal(env->syncModel, client);
            transaction.commit();
            // Announced after the commit, so that whoever rereads the table on this signal finds
            // the new row.
            postTablesChanged(env, {QStringLiteral("client")});
        },
        [](const AppException &e) {
            KV_LOG(LogWarning, "CreateClientFlow::run::<lambda_1>::operator ()",
                   "[FLOW][CREATECLIENT] status=error msg=" << e.text() << " desc=" << e.description());
        });
}

Client CreateClientFlow::startingClient(qint64 now) const
{
    const QString uuid = request.uuid("uuid");
    if (!uuid.isEmpty()) {
        // result() blocks until the read has finished, so the checks below work on the loaded row.
        Client stored = logicService->clientLogic(uuid).client().result();
        // A uuid that names no client would otherwise write a row without uuid.
        if (stored.uuid.isEmpty())
            throw TextException(failureTitle(), QCoreApplication::translate("CreateClientFlow", "Клиент не найден!"));
        stored.setUpdatedAt(now);
        return stored;
    }
    Client client;
    client.setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    client.setId(0);
    client.setCreatedAt(now);
    client.setUpdatedAt(now);
    const int discountId = request.id("discountId");
    // A new client without a discount skips this block and gets no bonus balance set.
    if (discountId != 0) {
        const Discount discount = logicService->discountLogic(discountId).discount().result();
        // Text in another form, or none, gives an invalid date; inBirthdayWindow() then answers
        // false and the client gets the welcome bonus alone.
        const QDate born = QDate::fromString(text("bornDate"), QStringLiteral("yyyy-MM-dd"));
        // With a welcome bonus of 500 and a birthday bonus of 300, the balance is 800 inside the
        // window and 500 outside it. The sum is formed only inside the window; one that does not
        // fit an int, such as 2147483000 + 1000, refuses the client instead of wrapping round.
        int bonus = discount.welcome_bonus;
        if (inBirthdayWindow(born, discount, QDate::currentDate())
            && qAddOverflow(bonus, discount.birthday_bonus, &bonus))
            throw TextException(failureTitle(),
                                QCoreApplication::translate("CreateClientFlow", "Бонус вне допустимого диапазона"));
        client.setBonusBalance(bonus);
    }
    return client;
}

// Every field but the discount is overwritten without asking whether the request holds its key, so
// an edit has to send the complete personal data.
void CreateClientFlow::setPersonalData(Client &client) const
{
    client.setPhoneNumber(text("phone"));
    client.setDateBirth(text("bornDate"));
    client.setIsMale(request.flag("isMale"));
    client.setEmail(text("email"));
    client.setCardNumber(text("cardNumber"));
    client.setComment(text("comment"));
    // An edit that names no discount keeps the client's.
    if (request.has("discountId") || client.discount_id == 0)
        client.setDiscountId(request.id("discountId"));
}

QString CreateClientFlow::text(const char *key) const
{
    return request.text(key);
}

bool CreateClientFlow::inBirthdayWindow(const QDate &born, const Discount &discount, const QDate &today)
{
    if (!born.isValid() || discount.birthday_bonus == 0)
        return false;
    // Kept in 64 bits so that the sums below have room. A negative value shifts the window: -3
    // before and 5 after means three to five days ahead. A negative sum would put its end before
    // its start, which holds no day.
    const qint64 before = discount.birthday_before_days;
    const qint64 after = discount.birthday_after_days;
    if (before + after < 0)
        return false;
    // A window of a year or more holds every birthday.
    if (before + after >= 365)
        return true;
    // For 2025-01-02 with 5 days before and 3 after, the window runs from 2024-12-28 to
    // 2025-01-05. A birthday on 30 December matches in the loop's first year, 2024. As longer
    // windows have returned above, the loop sees at most two years.
    const QDate from = today.addDays(-before);
    const QDate to = today.addDays(after);
    // The window may reach into the year before or after today's.
    for (int year = from.year(); year <= to.year(); ++year) {
        const QDate day = anniversary(born, year);
        if (day >= from && day <= to)
            return true;
    }
    return false;
}
