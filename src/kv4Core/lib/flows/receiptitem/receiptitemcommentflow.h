#pragma once

#include "appcore/iflow.h"

#include <QJsonArray>

// "change_receipt_item_comment": writes one comment into the named lines of
// the selected order, each written and journalled (compared with nothing), in
// one immediate transaction, announced after the commit.
class ReceiptItemCommentFlow : public IFlow
{
public:
    ReceiptItemCommentFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    QString comment;
    QList<QString> uuids_array;
};
