#pragma once

#include "appcore/iflow.h"

class Client;
class Discount;
class QDate;

// "create_client": stores a client of the sales point. Without "uuid" a new
// client is created and gets the welcome bonus of its discount, plus the
// birthday bonus when the birthday falls in the discount's window around
// today; with the uuid of a stored client that client's personal data is
// rewritten (bonus balance and creation time stay). The client uniqueness rule
// is asked first; the row and its journal row are written in one immediate
// transaction, and after the commit the table "client" is announced.
class CreateClientFlow : public IFlow
{
public:
    CreateClientFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty on success; [message, description] on a refusal, an unknown uuid
    // or a failed statement.
    QFuture<QList<QJSValue>> run() override;

    // Whether a birthday on `born` earns the discount's birthday bonus on
    // `today`: the anniversary of the date (any year) lies within the
    // discount's days before and after today, both ends included.
    static bool inBirthdayWindow(const QDate &born, const Discount &discount, const QDate &today);

private:
    // The client to write: a new one with its bonuses, or the stored one.
    Client startingClient(qint64 now) const;
    void setPersonalData(Client &client) const;
    QString text(const char *key) const;
};
