#include "createreceiptitemflow.h"

#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "entities/barcode.h"
#include "entities/discount.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "entities/receipt.h"
#include "entities/recipe.h"
#include "flows/flowparams.h"
#include "flows/receiptitem/lineamounts.h"
#include "flows/transactionalrun.h"
#include "flows/writeandjournal.h"
#include "logic/currentrows.h"
#include "logic/logicservice.h"
#include "logic/moneyarithmetic.h"
#include "logic/receipttypes.h"
#include "repos/versionclock.h"
#include "services/devices/codecheckservice.h"
#include "services/env/markcode.h"
#include "services/mathcore/linepricing.h"
#include "services/mathcore/itemprice.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/textexception.h"

#include <QDateTime>
#include <QUuid>

#include <cmath>

KV_REGISTER_FLOW("create_receipt_item", CreateReceiptItemFlow)

struct CreateReceiptItemFlow::ResolvedMenu
{
    Menu menu;
    double quantity = 0;
};

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

qint64 nowSeconds()
{
    return VersionClock::now();
}

bool isValidQuantity(double quantity)
{
    return quantity > 0 && isExactQuantity(quantity);
}

// A keg is past its date when either known date (0: not known) lies before `now`.
bool isKegExpired(const Keg &keg, qint64 now)
{
    return (keg.expired_at != 0 && keg.expired_at < now) || (keg.rotted_at != 0 && keg.rotted_at < now);
}

[[noreturn]] void refuse(const char *message)
{
    throw TextException(QObject::tr(message), QString());
}

} // namespace

CreateReceiptItemFlow::CreateReceiptItemFlow(AppEnv *env, const AppServices &services, FlowRequest request)
    : IChangeReceiptItem(env, services, std::move(request), QStringLiteral("create_receipt_item_flow"))
{
    const QString code = this->request.text("markcode");
    markcodeGiven = !code.isEmpty();
    markcode = QByteArray::fromBase64(code.toLatin1());
    is_mod = this->request.flag("is_mod");
    have_discount = this->request.flag("have_discount");
    have_reward = this->request.flag("have_reward");
    for (int count : this->request.ids("n_plus_one_qtys"))
        n_plus_one_qtys << count;
    is_horeca = env && env->pointConfig.get().is_horeca;
    codeCheckService = services.codeCheckService;
}

CreateReceiptItemFlow::~CreateReceiptItemFlow() = default;

FlowKeys CreateReceiptItemFlow::requestKeys()
{
    using Need = FlowKey::Need;
    return orderKeys() << FlowKey::id("id") << FlowKey::id("recipe_id") << FlowKey::id("discount_id")
                       << FlowKey::uuid("keg_uuid") << FlowKey::quantity("qty")
                       << FlowKey::money("free_price", Need::Optional, FlowKey::Sign::Any)
                       << FlowKey::nested("mod_items", &ModifierRequest::check) << FlowKey::text("markcode")
                       << FlowKey::flag("is_mod") << FlowKey::flag("have_discount") << FlowKey::flag("have_reward")
                       // Counts of the n-plus-one promotion (the first is its n).
                       << FlowKey::ids("n_plus_one_qtys");
}

QFuture<QList<QJSValue>> CreateReceiptItemFlow::run()
{
    QFuture<QList<QJSValue>> ran = runInTransaction(
               *syncModel, [this] { readTyped(); },
               [this](FlowTransaction &transaction) {
                   create();
                   transaction.commit();
                   QSet<QString> tables{QStringLiteral("order"), QStringLiteral("receipt"),
                                        QStringLiteral("receipt_item"), QStringLiteral("receipt_item_recipe_change")};
                   if (m_poured)
                       tables << QStringLiteral("keg") << QStringLiteral("keg_action");
                   postTablesChanged(env, tables);
               },
               [](const AppException &e) {
                   KV_FLOW_FAILURE("CREATERECEIPTITEM", "CreateReceiptItemFlow::run::<lambda_1>::operator ()", e);
               });
    return falseOnSuccess(ran);
}

void CreateReceiptItemFlow::readTyped()
{
    id = request.id("id");
    recipe_id = request.id("recipe_id");
    discount_id = request.id("discount_id");
    keg_uuid = request.uuid("keg_uuid");
    hasQty = request.has("qty");
    qty = request.quantity("qty");
    free_price = request.money("free_price");
    if (free_price < 0)
        throw TextException(QObject::tr("Невозможно применить цену"), QObject::tr("Цена не может быть отрицательной"));
    modifiers = ModifierRequest::read(request.nested("mod_items"));
}

void CreateReceiptItemFlow::create()
{
    if (!mathCoreService->checkPromotionCondition(have_reward, discount_id, selectedOrderUuid()))
        refuse("Не выполнено условие акции");
    requireEditableOrder(QObject::tr("Невозможно изменить заказ!"));
    if (selectedOrderUuid().isEmpty())
        throw TextException(QObject::tr("Невозможно изменить заказ!"), QObject::tr("Заказ не выбран"));
    requireCatalogueOptions(modifiers);

    const ResolvedMenu resolved = resolveMenu();
    qty = resolved.quantity;
    const Menu &menu = resolved.menu;
    if (menu.is_stopped)
        refuse("Позиция меню в стоп-листе");

    const Nomenclature nomenclature = logicService->menuLogic(menu.id).nomenclature().result();
    const Keg keg = pouredKeg(nomenclature);
    m_poured = !keg.uuid.isEmpty();

    const Receipt receipt = receiptFor(menu);
    const ReceiptItem line = createItem(receipt.uuid, menu, nomenclature, keg);

    if (m_poured) {
        saveKeg(keg);
        saveKegActions({saleAction(keg, line.uuid, qty)});
    }
}

CreateReceiptItemFlow::ResolvedMenu CreateReceiptItemFlow::resolveMenu() const
{
    if (markcodeGiven && markcode.trimmed().isEmpty())
        refuse("Код маркировки не найден");
    if (id == 0) {
        if (markcode.isEmpty())
            refuse("Позиция меню не найдена и код маркировки пустой");
        return menuByMarkCode(markcode);
    }
    const Menu menu = logicService->menuLogic(id).menu().result();
    if (menu.uuid.isEmpty())
        refuse("Позиция меню не найдена");
    if (!hasQty || !isValidQuantity(qty))
        throw TextException(QObject::tr("Невозможно изменить заказ!"), QObject::tr("Неверное количество"));
    if (!markcode.isEmpty()) {
        const MarkCode code(markcode);
        if (!is_horeca && code.hasSerial()
            && logicService->receiptItemLogic(QString()).isContainsCode(code.toBase64()).result())
            refuse("Позиция уже есть");
        if (codeCheckService->needsMarkCodeScan(menu, code))
            refuse("Отсканируйте DataMatrix");
    }
    return {menu, qty};
}

CreateReceiptItemFlow::ResolvedMenu CreateReceiptItemFlow::menuByMarkCode(const QByteArray &scanned) const
{
    const MarkCode code(scanned);
    const Barcode barcode = env->barcodeModel.barcodeByCode(code);
    if (barcode.id == 0)
        refuse("Код маркировки не найден");
    const Menu menu = env->menuModel.menuById(barcode.menu_id);
    if (menu.uuid.isEmpty())
        refuse("Позиция меню с таким кодом маркировки не найдена");
    const double quantity = code.isWeightCode() ? code.weight() : 1.0;
    if (!isValidQuantity(quantity))
        throw TextException(QObject::tr("Невозможно изменить заказ!"), QObject::tr("Неверное количество"));
    if (!is_horeca && code.hasSerial()
        && logicService->receiptItemLogic(QString()).isContainsCode(code.toBase64()).result())
        refuse("Позиция с таким кодом маркировки уже есть");
    if (codeCheckService->needsMarkCodeScan(menu, code))
        refuse("Отсканируйте DataMatrix");
    return {menu, quantity};
}

Keg CreateReceiptItemFlow::pouredKeg(const Nomenclature &nomenclature) const
{
    if (nomenclature.id == 0 || !nomenclature.isKeg())
        return Keg();
    if (keg_uuid.isEmpty())
        refuse("Не указана кега");
    Keg keg = logicService->kegLogic(keg_uuid).keg().result();
    if (keg.uuid.isEmpty())
        refuse("Кег привязанная к крану не найдена");
    if (!keg.holds(qty))
        refuse("Объем больше, чем осталось в кеге");
    const qint64 now = nowSeconds();
    if (isKegExpired(keg, now))
        refuse("Истек срок годности");
    keg.setUsedQuantity(keg.usedWith(qty));
    keg.setUpdatedAt(now);
    return keg;
}

Receipt CreateReceiptItemFlow::receiptFor(const Menu &menu) const
{
    const QString orderUuid = selectedOrderUuid();
    Receipt receipt =
        logicService->receiptLogic(QString()).search(orderUuid, menu.legal_entity_uuid, menu.taxation).result();
    if (receipt.uuid.isEmpty())
        return createReceipt(menu.taxation, menu.legal_entity_uuid);
    if (receipt.deleted_at != 0) {
        // Revived with nothing of its past discount: the order's rule as it
        // stands reaches it when the order is spread again.
        receipt.setDeletedAt(0);
        receipt.setDiscountAmount(0);
        receipt.setDiscountBasePercent(0);
        receipt.setDiscountBaseSum(0);
        receipt.setDiscountId(selectedOrder().discount_id);
        const_cast<CreateReceiptItemFlow *>(this)->saveReceipts({receipt});
    }
    return receipt;
}

Receipt CreateReceiptItemFlow::createReceipt(const QString &taxation, const QString &legalEntityUuid) const
{
    const QString uuid = newUuid();
    const qint64 now = nowSeconds();
    const Order order = selectedOrder();
    const bool inShift = !order.shift_uuid.isEmpty();
    Receipt receipt;
    receipt.uuid = uuid;
    if (inShift)
        receipt.shift_uuid = CurrentRows::generalShift().uuidValue();
    receipt.order_uuid = order.uuid;
    receipt.type = inShift ? ReceiptTypes::full : QStringLiteral("pre_payment");
    receipt.discount_amount = 0;
    receipt.created_by = env->user.get().id;
    receipt.legal_entity_uuid = legalEntityUuid;
    receipt.taxation = taxation;
    receipt.created_at = now;
    receipt.deleted_at = 0;
    // The order's receipt rule as it stands (a client's percent included: pinning
    // the client set it on the order); the spread that follows gives the share.
    receipt.discount_id = order.discount_id;
    receipt.discount_base_percent = order.discount_base_percent;
    receipt.markAllChanged();
    writeAndJournal(*syncModel, receipt);
    return receipt;
}

ReceiptItem CreateReceiptItemFlow::createItem(const QString &receiptUuid, const Menu &menu,
                                              const Nomenclature &nomenclature, const Keg &keg)
{
    const bool noRecipePrice =
        mathCoreService->isNPlusOneRewardLine(receiptUuid, menu.id, recipe_id, have_discount, n_plus_one_qtys);
    const ItemPrice price =
        mathCoreService->itemPrice(menu, nomenclature.type, recipe_id, qty, free_price, noRecipePrice);
    const qint64 now = nowSeconds();

    ReceiptItem line;
    line.setUuid(newUuid());
    line.setReceiptUuid(receiptUuid);
    line.setQuantity(qty);
    line.setMenuId(menu.id);
    line.setNomenclatureUuid(nomenclature.uuid);
    setMarking(line, menu, keg);
    line.setCreatedAt(now);
    line.setCreatedBy(env->user.get().id);
    line.setMenuPrice(price.menu_price);
    LinePricing::keepLimit(line, menu);
    line.setIsRecipeChange(is_mod);
    line.setPrice(moneyField(qint64(price.menu_price) + price.recipe_price));
    line.setRecipePrice(price.recipe_price);
    if (nomenclature.type == QLatin1String("recipe"))
        line.setRecipeId(recipe_id);
    line.setStatus(QStringLiteral("pending"));
    line.setTotal(moneyField(truncOfProduct(price.recipe_price, qty) + ceilOfProduct(price.menu_price, qty)));

    std::optional<QMap<QString, ReceiptItem>> basis;
    if (have_reward && discount_id != 0) {
        basis = rewardBasis(discount_id);
        applyRewardDiscount(line);
    }

    // A reward is priced with its modifiers, then under its promotion, by the recalculation.
    qint64 changesTotal = 0;
    const QList<ReceiptItemRecipeChange> changes = recipeChanges(line, changesTotal);
    const PriceTotal amounts = ItemPrice(line).priceAndTotal(changesTotal);
    line.setPrice(moneyField(amounts.price));
    line.setTotal(moneyField(amounts.total));

    OrderContent content = recalculateOrder({line}, changes, menu.id, line.recipe_id);
    if (basis && !basis->isEmpty())
        linkBasis(content, line, *basis);
    storeContent(content);
    return line;
}

void CreateReceiptItemFlow::setMarking(ReceiptItem &line, const Menu &menu, const Keg &keg) const
{
    if (!markcode.isEmpty()) {
        const MarkCode code(markcode);
        line.setMarkcode(is_horeca ? QString::fromLatin1(code.shortGtin().toBase64()) : code.toBase64());
    }
    if (!keg.uuid.isEmpty()) {
        line.setMarkcode(keg.markcode);
        line.setRrStatus(keg.rr_status);
        line.setRrDescription(keg.rr_description);
        line.setLmchzStatus(QStringLiteral("cancel"));
        line.setOismStatus(QStringLiteral("cancel"));
        line.setTspiotStatus(keg.rr_status);
        line.setTspiotDescription(keg.rr_description);
        return;
    }
    const QString status =
        codeCheckService->isMarkedGoods(menu.kkt_payment_object_id) ? QStringLiteral("pending") : QString();
    line.setRrStatus(status);
    line.setLmchzStatus(status);
    line.setOismStatus(status);
    line.setTspiotStatus(status);
}

QList<ReceiptItemRecipeChange> CreateReceiptItemFlow::recipeChanges(const ReceiptItem &line,
                                                                    qint64 &changesTotal) const
{
    QList<ReceiptItemRecipeChange> changes;
    changesTotal = 0;
    for (const ModifierRequest &item : modifiers) {
        const qint64 now = nowSeconds();

        ReceiptItemRecipeChange change;
        change.setUuid(newUuid());
        change.setCreatedAt(now);
        change.setPrice(item.price);
        change.setBasePrice(item.price);
        change.setDiscountAmount(0);
        change.setDiscountReceiptAmount(0);
        change.setQuantity(0);
        change.setTotal(0);
        change.setReceiptItemUuid(line.uuid);
        change.setStepQuantity(item.stepQuantity);
        if (item.isRemoved) {
            change.setIsRemoved(true);
            change.setRemovedNomenclatureRecipeUuid(logicService->recipeLogic(item.removedRecipeId).recipe().result().uuid);
            change.setRemovedNomenclatureUuid(
                logicService->nomenclatureLogic(item.removedNomenclatureId).nomenclature().result().uuid);
        } else {
            priceRecipeChange(change, item.optionId, item.price, item.quantity, line.quantity);
        }
        changes << change;
        changesTotal = checkedAmountSum(changesTotal, change.total);
    }
    return changes;
}

std::optional<QMap<QString, ReceiptItem>> CreateReceiptItemFlow::rewardBasis(int discountId) const
{
    const QMap<int, Discount> promotions = logicService->discountLogic(0).discountsPromo().result();
    if (!promotions.contains(discountId))
        return std::nullopt;
    const Discount discount = promotions.value(discountId);
    const QList<ReceiptItem> lines =
        logicService->orderLogic(selectedOrderUuid()).items(ReceiptTypes::full).result();
    QList<QString> keys;
    if (!discount.is_to_all)
        keys = logicService->menuLogic(0).promoByDiscount(discount.id).result();

    std::optional<QMap<QString, ReceiptItem>> basis;
    double counted = 0.0;
    for (const ReceiptItem &line : lines) {
        if (!discount.is_to_all && !keys.contains(QStringLiteral("%1-%2").arg(line.menu_id).arg(line.recipe_id)))
            continue;
        if (promotions.contains(line.discount_id) || !line.discount_parent_receipt_item_uuid.isEmpty())
            continue;
        if (counted >= discount.n_plus_one_quantity)
            break;
        if (!basis)
            basis.emplace();
        basis->insert(line.uuid, line);
        counted += line.quantity;
    }
    return basis;
}

void CreateReceiptItemFlow::applyRewardDiscount(ReceiptItem &line) const
{
    const Discount discount = logicService->discountLogic(discount_id).discount().result();
    line.setDiscountId(discount.id);
    line.setDiscountUuid(discount.uuid);
    LinePricing::keepReward(line, discount);
}

void CreateReceiptItemFlow::linkBasis(OrderContent &content, const ReceiptItem &line, QMap<QString, ReceiptItem> basis)
{
    qsizetype lineIndex = -1;
    for (qsizetype i = 0; i < content.items.size(); ++i) {
        ReceiptItem &item = content.items[i];
        if (item.uuid == line.uuid)
            lineIndex = i;
        if (basis.remove(item.uuid) > 0) {
            item.setDiscountParentReceiptItemUuid(line.uuid);
        }
    }
    for (ReceiptItem item : std::as_const(basis)) {
        item.setDiscountParentReceiptItemUuid(line.uuid);
        content.items << item;
    }
    if (lineIndex >= 1)
        content.items.move(lineIndex, 0);
}
