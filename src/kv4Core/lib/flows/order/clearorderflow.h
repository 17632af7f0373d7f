#pragma once

#include "appcore/iflow.h"
#include "entities/keg.h"
#include "entities/kegaction.h"

#include <QSet>

class FlowTransaction;

// "clear_order": empties an order without removing it. Its live payment
// receipts and their live items are soft-deleted, each cleared item records
// the write-off reason given, and the volume the cleared items drew from kegs
// goes back to the kegs while the keg actions that drew it are soft-deleted.
// Everything is written and journalled in one immediate transaction after the
// business rule of editing this order has passed.
class ClearOrderFlow : public IFlow
{
public:
    ClearOrderFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    // Empty on success; [message, description] on failure, among them
    // ["Невозможно очистить заказ", reason] on a refusal.
    QFuture<QList<QJSValue>> run() override;

private:
    void clear(FlowTransaction &transaction);

    QString uuid;
    QString reason_uuid;
};

// Gives each live keg action of the cleared items back to its keg: every keg
// once (the first of its rows), reduced by all its actions; the actions
// soft-deleted. Actions already deleted, or of items not cleared, stay as they
// are. Returns the kegs changed and the actions deleted.
std::pair<QList<Keg>, QList<KegAction>> returnKegVolumes(const QList<Keg> &kegRows, const QList<KegAction> &actions,
                                                         const QSet<QString> &clearedItems, qint64 now);
