import QtQuick
import kv4App

// The orders whose counted items are all ready.
OrdersPage {
    ordersModel: pageModel.readyOrderViewModel
}
