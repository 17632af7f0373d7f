import QtQuick
import QtTest
import kv4App

// The blinking cursor follows its field's wish for a cursor.
TestCase {
    id: _testCase
    name: "KVCursor"
    width: 200
    height: 100
    visible: true
    when: windowShown

    Component {
        id: _cursorComponent
        KVCursor { cursorVisible: false }
    }

    function test_idleCursorIsHidden() {
        const cursor = createTemporaryObject(_cursorComponent, _testCase)
        compare(cursor.width, 1)
        compare(cursor.height, 12)
        wait(100)
        verify(!cursor.visible)
    }

    function test_blinksWhileWanted() {
        const cursor = createTemporaryObject(_cursorComponent, _testCase)
        cursor.cursorVisible = true
        tryCompare(cursor, "visible", true, 100)
        tryCompare(cursor, "visible", false, 1000)
        tryCompare(cursor, "visible", true, 1000)
    }

    function test_hidesAtOnceWhenNoLongerWanted() {
        const cursor = createTemporaryObject(_cursorComponent, _testCase)
        cursor.cursorVisible = true
        tryCompare(cursor, "visible", true, 100)
        cursor.cursorVisible = false
        verify(!cursor.visible)
        // Wanted again: it shows at once, from the start of the blink.
        cursor.cursorVisible = true
        tryCompare(cursor, "visible", true, 100)
    }

    function test_errorColourKeepsTheBlink() {
        const cursor = createTemporaryObject(_cursorComponent, _testCase)
        verify(Qt.colorEqual(cursor.color, Theme.colorBrand))
        cursor.cursorVisible = true
        tryCompare(cursor, "visible", true, 100)
        cursor.isError = true
        verify(Qt.colorEqual(cursor.color, Theme.colorRed))
        verify(cursor.visible)
        cursor.isError = false
        verify(Qt.colorEqual(cursor.color, Theme.colorBrand))
        verify(cursor.visible)
    }

    // In a real field: the cursor shows while the field has the keyboard focus.
    Component {
        id: _fieldComponent
        TextInput {
            width: 150
            height: 30
            cursorDelegate: KVCursor {
                objectName: "fieldCursor"
                cursorVisible: parent ? parent.cursorVisible : false
            }
        }
    }

    function test_followsTheFieldFocus() {
        const field = createTemporaryObject(_fieldComponent, _testCase)
        mouseClick(field)
        verify(field.activeFocus)
        const cursor = findChild(field, "fieldCursor")
        verify(cursor)
        tryCompare(cursor, "visible", true, 1000)
        field.focus = false
        tryCompare(field, "cursorVisible", false)
        verify(!cursor.visible)
    }
}
