#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class Client;
class Discount;

// Read questions about one client, by its uuid.
class ClientLogic
{
public:
    explicit ClientLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<Client> client() const;
    // The active, live client with that card or phone number (the first the
    // database returns); a default one when there is none.
    QFuture<Client> clientByNumber(const QString &number) const;
    // The discount the client carries; a default one (id 0) when the client
    // or its discount is not stored.
    QFuture<Discount> discount() const;
    // The live clients other than this one that may clash with `candidate`:
    // the same first name, last name and birth date; the same phone, e-mail
    // (case ignored) or card number, each only when the candidate's is not
    // empty. In the order the clients are stored.
    QFuture<QList<Client>> lookalikes(const Client &candidate) const;
    // Every client that is not deleted, in the order the database returns them
    // (the uuid plays no part).
    QFuture<QList<Client>> clients() const;

private:
    QString m_uuid;
};
