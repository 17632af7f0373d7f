#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"
#include "flows/receiptitem/modifierrequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <optional>

class ICodeCheckService;
class Keg;
class Menu;
class Nomenclature;
class Receipt;

// "create_receipt_item": adds one line of a menu position (named by its id or
// by a scanned code) to the selected order, in the receipt of the position's
// legal entity and taxation (found, revived or created), with its modifiers;
// a draft drink is poured from the named keg; a reward line of an n-plus-one
// promotion takes its discount and links the lines that earned it. The
// order's discounts are spread again and every changed row is stored and
// journalled in one immediate transaction.
class CreateReceiptItemFlow : public IChangeReceiptItem
{
public:
    CreateReceiptItemFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();
    ~CreateReceiptItemFlow() override;

    QFuture<QList<QJSValue>> run() override;

    // The menu row a line is for and the line's quantity.
    struct ResolvedMenu;

private:
    void create();
    ResolvedMenu resolveMenu() const;
    ResolvedMenu menuByMarkCode(const QByteArray &code) const;
    Keg pouredKeg(const Nomenclature &nomenclature) const;
    Receipt receiptFor(const Menu &menu) const;
    Receipt createReceipt(const QString &taxation, const QString &legalEntityUuid) const;
    ReceiptItem createItem(const QString &receiptUuid, const Menu &menu, const Nomenclature &nomenclature,
                           const Keg &keg);
    void setMarking(ReceiptItem &line, const Menu &menu, const Keg &keg) const;
    QList<ReceiptItemRecipeChange> recipeChanges(const ReceiptItem &line, qint64 &changesTotal) const;
    std::optional<QMap<QString, ReceiptItem>> rewardBasis(int discountId) const;
    void applyRewardDiscount(ReceiptItem &line) const;
    static void linkBasis(OrderContent &content, const ReceiptItem &line, QMap<QString, ReceiptItem> basis);

    // The typed quantity, free price and modifiers, before the transaction opens.
    void readTyped();

    int id = 0;
    QByteArray markcode;
    bool markcodeGiven = false;
    double qty = 0;
    bool hasQty = false;
    bool is_mod = false;
    bool have_discount = false;
    bool have_reward = false;
    int recipe_id = 0;
    QList<ModifierRequest> modifiers;
    QString keg_uuid;
    int free_price = 0; // minor units; 0: the catalogue price
    QJsonArray n_plus_one_qtys;
    int discount_id = 0;
    bool is_horeca = false;
    ICodeCheckService *codeCheckService = nullptr;
    bool m_poured = false;
};
