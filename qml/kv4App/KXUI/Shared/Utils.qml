pragma Singleton
import QtQuick

// Formatting helpers of the screens and the makers of the status dialog and of
// the notice of a closed general shift.
QtObject {
    id: _root

    readonly property Component dialogComponent: Qt.createComponent("../UIKit/StatusDialog.qml")
    readonly property Component generalShiftDialogComponent: Qt.createComponent("../UIKit/GeneralShiftClosedDialog.qml")
    property var generalShiftDialogPtr: undefined
    // True once a notice has been removed in this run (the window no longer
    // waits for it: every closed shift shows the notice).
    property bool isCanOpenShiftDialog: false
    readonly property int fractionalCount: 2
    // The message dialogs shown now, by title: a message is never stacked on
    // itself.
    property var _shownMessages: ({})
    // How long a report of the core that the operator has answered stays
    // away while it keeps coming (see showReport).
    property int reportQuietMs: 10 * 60 * 1000
    // The answered reports, by title: each a timer that lets it show again
    // once it has not come for `reportQuietMs`.
    property var _answeredReports: ({})
    // The dialogs that show reports, by title.
    property var _reportDialogs: ({})
    readonly property Component _quietComponent: Component {
        Timer {
            repeat: false
        }
    }

    readonly property var _monthNames: ["Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль",
        "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"]

    // Decimal digits with one space before every complete group of three from the right.
    function groupDigits(value: var): string {
        const digits = String(value)
        let grouped = ""
        for (let i = 0; i < digits.length; ++i) {
            const left = digits.length - i
            if (i > 0 && left % 3 === 0 && /\d/.test(digits.charAt(i - 1)))
                grouped += " "
            grouped += digits.charAt(i)
        }
        return grouped
    }

    function formatMoney(money: var): string {
        const negative = money < 0
        const value = Math.abs(money)
        const base = Math.pow(10, _root.fractionalCount)
        const fractional = value % base
        const minor = fractional < 10 ? "0" + fractional : String(fractional)
        const major = groupDigits((value - fractional) / base)
        return (negative ? "-" : "") + major + "," + minor
    }

    function discountСalculation(total: real, discount: real): real {
        return Math.floor(total / 100 * discount)
    }

    function capitalize(text: string): string {
        return text.charAt(0).toUpperCase() + text.slice(1)
    }

    function _twoDigits(value: real): string {
        return value < 10 ? "0" + value : String(value)
    }

    // Time elapsed since createdAt (seconds since the epoch, a number or its
    // text). A moment later than now (a peer's clock running ahead) and a value
    // that is no number count as no time elapsed.
    function getTimePeriod(createdAt: var): string {
        return periodUntil(createdAt, Date.now())
    }

    // The same up to the moment `now` (milliseconds since the epoch): what a
    // binding to the shared clock's `now` shows.
    function periodUntil(createdAt: var, now: real): string {
        const elapsed = Math.floor((now - Number(createdAt) * 1000) / 1000)
        return _formatPeriod(isNaN(elapsed) ? 0 : Math.max(0, elapsed))
    }

    function _formatPeriod(elapsed: real): string {
        const hours = Math.floor(elapsed / 3600)
        const minutes = Math.floor((elapsed % 3600) / 60)
        const seconds = elapsed % 60
        if (hours > 0)
            return "%1:%2:%3".arg(_twoDigits(hours)).arg(_twoDigits(minutes)).arg(_twoDigits(seconds))
        return "%1:%2".arg(_twoDigits(minutes)).arg(_twoDigits(seconds))
    }

    // The clock time of `val` (seconds since the epoch) in hours and minutes,
    // as the application's locale writes them; "00:00" stays as it is.
    function getTime(val: var): string {
        if (val === "00:00")
            return val
        return new Date(Number(val) * 1000).toLocaleTimeString(Qt.locale(), clockFormat(Qt.locale()))
    }

    // The locale's short time format without its seconds (some locales, C
    // among them, write seconds in the short format too), so that a clock time
    // keeps the width its labels are laid out for.
    function clockFormat(locale: var): string {
        const format = locale.timeFormat(Locale.ShortFormat).replace(/[^A-Za-z']*s+(\.z+)?/, "")
        return /[hH]/.test(format) && /m/.test(format) ? format : "HH:mm"
    }

    function getMonthName(index: var): var {
        return (index >= 0 && index <= 11 && index === Math.floor(index)) ? _monthNames[index] : undefined
    }

    function colorByUsername(username: var): string {
        const text = String(username)
        let sum = 0
        for (let i = 0; i < text.length; ++i)
            sum += text.charCodeAt(i)
        return ["#009CF3", "#F36E0E", "#64CC64"][sum % 3]
    }

    function _initial(name: var): string {
        return (name === undefined || name === null) ? "" : String(name).charAt(0).toUpperCase()
    }

    function signByUsername(firstname: var, lastname: var): string {
        return _initial(firstname) + _initial(lastname)
    }

    function syntaxHighlight(json: var, isDarkTheme: var): string {
        const dark = isDarkTheme === undefined ? true : Boolean(isDarkTheme)
        let text = typeof json === "string" ? json : JSON.stringify(json, undefined, 2)
        text = text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        const pattern = /("(\\u[a-zA-Z0-9]{4}|\\[^u]|[^\\"])*"(\s*:)?|\b(true|false|null)\b|-?\d+(?:\.\d*)?(?:[eE][+\-]?\d+)?)/g
        return text.replace(pattern, function (match) {
            let style = dark ? "color:#b5cea8" : "color:#09869e"
            if (/^"/.test(match)) {
                if (/:$/.test(match))
                    style = dark ? "color:#9cdcfe" : "color:#0499d4"
                else
                    style = dark ? "color:#ce9178" : "color:#d38c15"
            } else if (/true|false/.test(match)) {
                style = dark ? "color:#368cd6" : "color:#0000ff"
            } else if (/null/.test(match)) {
                style = "null"
            }
            return "<span style=\"" + style + "\">" + match + "</span>"
        })
    }

    function getFullname(lastname: string, firstname: string): string {
        let name = lastname
        if (firstname !== "")
            name = lastname + " " + firstname.charAt(0) + "."
        return name === "" ? qsTr("Гость") : name
    }

    function _createStatusDialog(parent: var, params: var): var {
        if (dialogComponent.status !== Component.Ready) {
            console.warn("[UI] op=status_dialog status=error msg=" + dialogComponent.errorString())
            return null
        }
        const dialog = dialogComponent.createObject(parent, params)
        if (dialog === null)
            console.warn("[UI] op=status_dialog status=error msg=" + dialogComponent.errorString())
        return dialog
    }

    // The show functions return the dialog they opened (null when none could be made).
    function showDialog(parent: var, params: var, callback: var): var {
        const props = params ? params : ({})
        props.backgroundItem = parent
        const dialog = _createStatusDialog(parent, props)
        if (dialog === null)
            return null
        // A dialog that is answered closes; a closed one is gone, whoever
        // closed it (a lock closes every dialog from outside).
        dialog.accepted.connect(function () {
            if (typeof callback === "function")
                callback()
            dialog.close()
        })
        dialog.rejected.connect(function () { dialog.close() })
        dialog.closed.connect(function () { dialog.destroy() })
        dialog.open()
        return dialog
    }

    // A message whose title a shown dialog already has is not stacked: that
    // dialog stays and shows the newest text. (A message with an answer of
    // its own always gets its own dialog.)
    function _showMessageDialog(parent: var, title: var, message: var, isError: bool, cb: var): var {
        const body = (message === undefined || message === null) ? "" : String(message)
        const key = String(title)
        const shown = _shownMessages[key]
        if (shown && typeof cb !== "function" && shown.isError === isError) {
            shown.body = body
            return shown
        }
        const dialog = _createStatusDialog(parent, {
            "text": title,
            "body": body,
            "visibleCancel": false,
            "backgroundItem": parent,
            "isError": isError
        })
        if (dialog === null)
            return null
        dialog.accepted.connect(function () {
            if (typeof cb === "function")
                cb()
            dialog.close()
        })
        dialog.rejected.connect(function () { dialog.close() })
        // A lock closes every dialog from outside: a closed one is gone.
        dialog.closed.connect(function () {
            if (_shownMessages[key] === dialog)
                delete _shownMessages[key]
            dialog.destroy()
        })
        if (typeof cb !== "function")
            _shownMessages[key] = dialog
        dialog.open()
        return dialog
    }

    // A report of the core (a failed synchronisation, a wrong clock) comes
    // again with every pass while its cause lasts. It shows once: a report
    // the operator has answered stays away while it keeps coming, and shows
    // again only once it has not come for `reportQuietMs`. A report closed
    // by a lock, not answered, shows again at its next coming. Returns the
    // dialog shown, or null when the report stays away.
    function showReport(parent: var, title: var, message: var): var {
        const key = String(title)
        const quiet = _answeredReports[key]
        if (quiet) {
            quiet.restart()
            return null
        }
        const dialog = showErrorDialog(parent, title, message)
        if (dialog === null || _reportDialogs[key] === dialog)
            return dialog
        _reportDialogs[key] = dialog
        const answered = function () { _quietAfterAnswer(key) }
        dialog.accepted.connect(answered)
        dialog.rejected.connect(answered)
        dialog.closed.connect(function () {
            if (_reportDialogs[key] === dialog)
                delete _reportDialogs[key]
        })
        return dialog
    }

    function _quietAfterAnswer(key: string) {
        if (_answeredReports[key])
            return
        const quiet = _quietComponent.createObject(_root, { "interval": reportQuietMs })
        if (quiet === null)
            return
        quiet.triggered.connect(function () {
            delete _answeredReports[key]
            quiet.destroy()
        })
        _answeredReports[key] = quiet
        quiet.start()
    }

    function showErrorDialog(parent: var, title: var, message: var): var {
        return _showMessageDialog(parent, title, message, true, undefined)
    }

    function showSuccessDialog(parent: var, title: var, message: var, cb: var): var {
        return _showMessageDialog(parent, title, message, false, cb)
    }

    // A second call while a notice is open keeps that notice: only one is ever
    // open, and the next close removes it. The notice holds the keys while it
    // stands; its 0 locks the terminal through the key owner.
    function showGeneralShiftClosedDialog(parent: var) {
        if (generalShiftDialogPtr)
            return
        if (generalShiftDialogComponent.status !== Component.Ready) {
            console.warn("[UI] op=shift_dialog status=error msg=" + generalShiftDialogComponent.errorString())
            return
        }
        const dialog = generalShiftDialogComponent.createObject(parent, { "backgroundItem": parent })
        if (dialog === null)
            return
        generalShiftDialogPtr = dialog
        dialog.open()
    }

    function closeGeneralShiftClosedDialog() {
        if (!generalShiftDialogPtr)
            return
        generalShiftDialogPtr.close()
        generalShiftDialogPtr.destroy()
        generalShiftDialogPtr = undefined
        isCanOpenShiftDialog = true
    }

    function callback(item: var): var {
        return function (err, body) {
            item.enabled = true
            if (err)
                showErrorDialog(item, err, body)
        }
    }
}
