/*
 * Registers each listed entity and its QList with Qt's meta-type system while the library is being
 * loaded, before any of its other code needs the types by name.
 */
#include "entitymetatypes.h"

#include "entities/chzlog.h"
#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/kkttask.h"
#include "entities/maxlog.h"
#include "entities/menu.h"
#include "entities/nplusonetoclient.h"
#include "entities/order.h"
#include "entities/printertask.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/shifttransaction.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "entities/tap.h"
#include "entities/user.h"

#include <QMetaType>

namespace {

// Two comma folds expand the pack: for <Keg, Tap> they register Keg and Tap, then QList<Keg> and
// QList<Tap>.
template <typename... Entities>
void registerWithLists()
{
    (qRegisterMetaType<Entities>(), ...);
    (qRegisterMetaType<QList<Entities>>(), ...);
}

} // namespace

// An entity that is to travel in queued signals or variants needs its header included above and
// its name in this list; its list type then follows by itself.
void registerEntityMetaTypes()
{
    registerWithLists<ChzLog, Client, Keg, KegAction, KktTask, MaxLog, Menu, NPlusOneToClient, Order, PrinterTask,
                      Receipt, ReceiptFiscal, ReceiptItem, ReceiptItemRecipeChange, ReceiptItemStatusAt,
                      ReceiptPayment, Shift, ShiftAmount, ShiftTransaction, TableBooking, TableBookingToTable, Tap,
                      User>();
}

Q_CONSTRUCTOR_FUNCTION(registerEntityMetaTypes)
