import QtQuick
import kv4App

// The orders still being prepared.
OrdersPage {
    ordersModel: pageModel.preparingOrderViewModel
}
